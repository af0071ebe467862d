#include "platform/heap.h"

#include <malloc.h>

namespace vozor::platform {

void return_free_heap() {
    ::malloc_trim(0);
}

}  // namespace vozor::platform
