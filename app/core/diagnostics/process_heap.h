#pragma once
// How the C library's heap gives memory back, settled once at the start of
// the process, before its threads: a block from kOwnMappingFrom up is a
// mapping of its own, handed back to the system as soon as it is freed.
// (glibc otherwise raises that threshold to the size of each large block
// freed, so that the large buffers of a later read, a whole-list reply's,
// come from the heap of the thread that made them and stay with the process
// once freed.)

#include <QtGlobal>

namespace moravine {

inline constexpr qsizetype kOwnMappingFrom = 512 * 1024;

void settleProcessHeap();

}  // namespace moravine
