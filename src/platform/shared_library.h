#pragma once

// System libraries opened on first use instead of linked, so that starting the
// program does not pay for loading them and their dependencies. A library, once
// opened, stays for the life of the process. Any thread.

namespace vozor::platform {

// The library's handle, or nullptr when it cannot be opened.
void* open_shared_library(const char* soname);

// The address of `name` in the library, or nullptr.
void* find_symbol(void* handle, const char* name);

// Sets `slot` to the function `name` of the library; false when it is missing.
template <class F>
bool bind_symbol(void* handle, const char* name, F& slot) {
    slot = reinterpret_cast<F>(find_symbol(handle, name));
    return slot != nullptr;
}

// Sets the member `name` of `table` to the library's function of that name.
#define VOZOR_BIND_SYMBOL(handle, table, name) \
    ::vozor::platform::bind_symbol(handle, #name, (table).name)

// A table of a library's functions, filled by `fill(table)` on the first call
// (once, whichever thread comes first); nullptr when filling failed. Each
// call site, with its own `fill`, has its own table.
template <class Table, class Fill>
const Table* load_table(Fill fill) {
    static Table table{};
    static const bool ok = fill(table);
    return ok ? &table : nullptr;
}

}  // namespace vozor::platform
