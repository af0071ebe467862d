/*
 * Tunes glibc's malloc for the whole process: trimming and arena count.
 */
#include "platform/heap.h"

#include <malloc.h>

namespace vozor::platform {

void return_free_heap() {
    ::malloc_trim(0);
}

void use_one_heap_arena() {
    ::mallopt(M_ARENA_MAX, 1);
}

}  // namespace vozor::platform
