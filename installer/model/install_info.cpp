#include "installer/model/install_info.h"

CInstallInfo::CInstallInfo() : m_nActionMode(SETUP_MODE_INSTALL), m_bSilent(FALSE), m_dwVersion{0, 0, 0, 0} {}

CInstallInfo::~CInstallInfo() = default;
