// The library's start-up builds the cached curve groups before anything else
// runs; the PKI layer reaches them through every EC key and signature. The
// suite does the same once for all its tests.
#include "platform/upcalls.h"

namespace {

struct CurveGroups {
    CurveGroups() { started = EcCurveGroupsInit() == RC_SUCCESS; }
    ~CurveGroups() { EcCurveGroupsFree(); }
    bool started = false;
};

CurveGroups g_curveGroups;

}  // namespace

bool CurveGroupsStarted() {
    return g_curveGroups.started;
}
