#include "core/diagnostics/process_heap.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace moravine {

void settleProcessHeap() {
#if defined(__GLIBC__)
    // A fixed threshold also fixes the one for trimming the heap's top.
    mallopt(M_MMAP_THRESHOLD, int(kOwnMappingFrom));
#endif
}

}  // namespace moravine
