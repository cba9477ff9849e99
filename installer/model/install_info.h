#pragma once
// The run's mode and the product's facts, handed to every action.

#include <windows.h>

#include <cstdint>

#include "installer/model/multi_encoding_string.h"
#include "installer/model/ref_counted.h"

enum SetupMode : int32_t {
    SETUP_MODE_INSTALL = 0,
    SETUP_MODE_REPAIR = 1,
    SETUP_MODE_UPGRADE = 2,
    // Started under the uninstaller's name: only starts its temporary copy.
    SETUP_MODE_UNINSTALL_RELAUNCH = 3,
    SETUP_MODE_UNINSTALL = 4,
};

class CInstallInfo : public CRefCounted {
  public:
    CInstallInfo();
    ~CInstallInfo() override;

    SetupMode m_nActionMode;  // equal to the engine's mode
    BOOL m_bSilent;
    CMultiEncodingString m_strSessionId;
    CMultiEncodingString m_strProductCode;
    CMultiEncodingString m_strProductName;
    CMultiEncodingString m_strPublisher;
    unsigned m_dwVersion[4];  // major, minor, build, revision
    CMultiEncodingString m_strInstallDir;
    CMultiEncodingString m_strPackageDir;  // with a trailing backslash
};
