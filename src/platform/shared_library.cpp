/*
 * Wraps dlopen and dlsym; RTLD_NOW makes an unresolvable function fail the open, not a later call.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

namespace vozor::platform {

void* open_shared_library(const char* soname) {
    return ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
}

void* find_symbol(void* handle, const char* name) {
    return handle == nullptr ? nullptr : ::dlsym(handle, name);
}

}  // namespace vozor::platform
