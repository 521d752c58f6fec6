#pragma once
// Process-wide settings of the C library's allocator, made once at start,
// before the first window.

namespace moravine {

// Turns off glibc's "fast bins". While any fast chunk is free, glibc
// merges them all back into its bins (malloc_consolidate) before serving
// any request of 1 KiB or more. Qt Quick's software renderer takes such a
// block (the painter's state) for every node it paints, so each frame
// walked the chunks freed since the last one; on the heap of a large
// library, spread over hundreds of megabytes, that walk was most of the
// window's CPU while a track played. Small blocks still come from the
// per-thread cache. Elsewhere than glibc this does nothing.
void tuneHeapForInteractiveUse();

}  // namespace moravine
