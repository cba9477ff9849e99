#pragma once
// What the action run tells its progress callback before and after each action.

#include <windows.h>

#include "installer/model/multi_encoding_string.h"
#include "installer/model/ref_counted.h"
#include "platform/result_codes.h"

class CPropertyBag;

// m_nResult of an element whose name no action class has.
constexpr ResultCode ACTION_RESULT_NO_CLASS = static_cast<ResultCode>(-1);

class CActionStatus : public CRefCounted {
  public:
    CActionStatus();

    unsigned m_nTotal;                 // child elements of the action list
    unsigned m_nDone;                  // Executes completed; taken back by one on a retry
    CMultiEncodingString m_strAction;  // element name of the current action
    CMultiEncodingString m_strText;    // its description
    BOOL m_bExecuted;                  // 0 before Execute, 1 after it
    ResultCode m_nResult;              // Execute's result, or ACTION_RESULT_NO_CLASS
};

// The callback's answers; any value other than ABORT and RETRY continues.
// <windows.h> already names 0 PROGRESS_CONTINUE, with the same meaning.
#ifndef PROGRESS_CONTINUE
constexpr int PROGRESS_CONTINUE = 0;
#endif
constexpr int PROGRESS_ABORT = 1;
constexpr int PROGRESS_RETRY = 2;

// Called on the run's thread; must not keep the status pointer. The user data
// is passed through untouched.
using ActionProgressCallback = int (*)(CActionStatus* status, CPropertyBag* userData);
