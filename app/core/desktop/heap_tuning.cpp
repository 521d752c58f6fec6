#include "core/desktop/heap_tuning.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace moravine {

void tuneHeapForInteractiveUse() {
#if defined(__GLIBC__)
    mallopt(M_MXFAST, 0);
#endif
}

}  // namespace moravine
