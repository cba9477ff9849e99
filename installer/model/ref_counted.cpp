#include "installer/model/ref_counted.h"

LONG CRefCounted::AddRef() {
    return InterlockedIncrement(&m_nRef);
}

LONG CRefCounted::Release() {
    const LONG count = InterlockedDecrement(&m_nRef);
    if (count == 0) delete this;
    return count;
}
