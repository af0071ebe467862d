#pragma once

// The process heap. Any thread.

namespace vozor::platform {

// Gives the pages of the heap's free blocks back to the system. Freed memory otherwise stays
// resident wherever live blocks lie above it. Takes the allocator's locks for as long as it
// walks the heap (a few milliseconds for tens of megabytes).
void return_free_heap();

// Before any thread starts: all threads allocate from the one heap in place of an arena
// each, so that what a worker parsed and freed is reused by the next parse, and handed back
// by a trim, instead of staying resident in an arena of that worker's own.
void use_one_heap_arena();

}  // namespace vozor::platform
