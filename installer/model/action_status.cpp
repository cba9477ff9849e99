#include "installer/model/action_status.h"

CActionStatus::CActionStatus() : m_nTotal(0), m_nDone(0), m_bExecuted(FALSE), m_nResult(RC_SUCCESS) {}
