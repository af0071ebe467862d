#include "api/curl_library.h"

#include <dlfcn.h>

#include <mutex>

namespace vozor::http {
namespace {

template <class F>
bool bind(void* handle, const char* name, F& slot) {
    slot = reinterpret_cast<F>(::dlsym(handle, name));
    return slot != nullptr;
}

bool open_library(CurlLibrary& lib) {
    void* handle = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        return false;
    }
    const bool bound = bind(handle, "curl_global_init", lib.global_init) &&
                       bind(handle, "curl_easy_init", lib.easy_init) &&
                       bind(handle, "curl_easy_setopt", lib.easy_setopt) &&
                       bind(handle, "curl_easy_perform", lib.easy_perform) &&
                       bind(handle, "curl_easy_getinfo", lib.easy_getinfo) &&
                       bind(handle, "curl_easy_reset", lib.easy_reset) &&
                       bind(handle, "curl_easy_cleanup", lib.easy_cleanup) &&
                       bind(handle, "curl_share_init", lib.share_init) &&
                       bind(handle, "curl_share_setopt", lib.share_setopt) &&
                       bind(handle, "curl_share_cleanup", lib.share_cleanup) &&
                       bind(handle, "curl_slist_append", lib.slist_append) &&
                       bind(handle, "curl_slist_free_all", lib.slist_free_all) &&
                       bind(handle, "curl_mime_init", lib.mime_init) &&
                       bind(handle, "curl_mime_free", lib.mime_free) &&
                       bind(handle, "curl_mime_addpart", lib.mime_addpart) &&
                       bind(handle, "curl_mime_name", lib.mime_name) &&
                       bind(handle, "curl_mime_filename", lib.mime_filename) &&
                       bind(handle, "curl_mime_type", lib.mime_type) &&
                       bind(handle, "curl_mime_data", lib.mime_data) &&
                       bind(handle, "curl_mime_data_cb", lib.mime_data_cb) &&
                       bind(handle, "curl_easy_strerror", lib.easy_strerror);
    // The handle is kept open: the library stays for the life of the process.
    return bound && lib.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
}

}  // namespace

const CurlLibrary* curl_library() {
    static CurlLibrary lib{};
    static const bool ok = open_library(lib);
    return ok ? &lib : nullptr;
}

}  // namespace vozor::http
