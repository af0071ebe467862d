#pragma once

// The process heap. Any thread.

namespace vozor::platform {

// Gives the pages of the heap's free blocks back to the system. Freed memory otherwise stays
// resident wherever live blocks lie above it. Takes the allocator's locks for as long as it
// walks the heap (a few milliseconds for tens of megabytes).
void return_free_heap();

}  // namespace vozor::platform
