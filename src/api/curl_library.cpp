/*
 * Fills a table of libcurl function pointers by looking up each name in the shared library at run
 * time, then initialises libcurl through that same table. curl_library hands this work to
 * platform::load_table and passes on the pointer it gives. Callers reach libcurl through the
 * table's members and must check the pointer for nullptr first.
 */
#include "api/curl_library.h"

#include "platform/shared_library.h"

namespace vozor::http {
namespace {

using platform::bind_symbol;

bool open_library(CurlLibrary& lib) {
    void* handle = platform::open_shared_library("libcurl.so.4");
    if (handle == nullptr) {
        return false;
    }
    // The chain stops at the first name that cannot be bound, so one absent function refuses the
    // whole library instead of leaving an unbound pointer for a later call. Initialisation follows
    // it because global_init is itself one of the bound pointers. A member added to CurlLibrary
    // needs its own line here.
    const bool bound = bind_symbol(handle, "curl_global_init", lib.global_init) &&
                       bind_symbol(handle, "curl_easy_init", lib.easy_init) &&
                       bind_symbol(handle, "curl_easy_setopt", lib.easy_setopt) &&
                       bind_symbol(handle, "curl_easy_perform", lib.easy_perform) &&
                       bind_symbol(handle, "curl_easy_getinfo", lib.easy_getinfo) &&
                       bind_symbol(handle, "curl_easy_reset", lib.easy_reset) &&
                       bind_symbol(handle, "curl_easy_cleanup", lib.easy_cleanup) &&
                       bind_symbol(handle, "curl_share_init", lib.share_init) &&
                       bind_symbol(handle, "curl_share_setopt", lib.share_setopt) &&
                       bind_symbol(handle, "curl_share_cleanup", lib.share_cleanup) &&
                       bind_symbol(handle, "curl_slist_append", lib.slist_append) &&
                       bind_symbol(handle, "curl_slist_free_all", lib.slist_free_all) &&
                       bind_symbol(handle, "curl_mime_init", lib.mime_init) &&
                       bind_symbol(handle, "curl_mime_free", lib.mime_free) &&
                       bind_symbol(handle, "curl_mime_addpart", lib.mime_addpart) &&
                       bind_symbol(handle, "curl_mime_name", lib.mime_name) &&
                       bind_symbol(handle, "curl_mime_filename", lib.mime_filename) &&
                       bind_symbol(handle, "curl_mime_type", lib.mime_type) &&
                       bind_symbol(handle, "curl_mime_data", lib.mime_data) &&
                       bind_symbol(handle, "curl_mime_data_cb", lib.mime_data_cb) &&
                       bind_symbol(handle, "curl_easy_strerror", lib.easy_strerror);
    // The handle is kept open: the library stays for the life of the process.
    return bound && lib.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
}

}  // namespace

const CurlLibrary* curl_library() {
    return platform::load_table<CurlLibrary>(open_library);
}

}  // namespace vozor::http
