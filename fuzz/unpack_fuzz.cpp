// Unpacks the bytes as an update package into a scratch folder under small limits, and
// checks what the unpacking promises: nothing is made outside the target (every call that
// makes a file or a folder is watched while it runs), nothing but regular files (0644) and
// folders (0755) under it, no more files or bytes than the limits allow, nothing at all for
// a package whose directory is refused, and on success the items it returns, each path
// once, as they stand on disk, each file of the size and mode its entry declares.

#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "core/text.h"
#include "update/archive.h"

namespace fs = std::filesystem;

namespace {

void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

// While set, a call below that makes anything outside it aborts.
const fs::path* g_watched = nullptr;

void watch(const char* path) {
    if (g_watched == nullptr) {
        return;
    }
    const fs::path made = fs::path(path).lexically_normal();
    const std::string& root = g_watched->native();
    if (!made.native().starts_with(root + "/")) {
        std::fprintf(stderr, "unpack made %s outside %s\n", path, root.c_str());
        std::abort();
    }
}

void refuse(const char* call, const char* path) {
    if (g_watched != nullptr) {
        std::fprintf(stderr, "unpack called %s on %s\n", call, path);
        std::abort();
    }
}

template <class F>
F real(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

bool makes(int flags) {
    return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0;
}

mode_t mode_argument(int flags, va_list args) {
    const bool given = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
    return given ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace

// The calls that make files, folders, links and nodes, as the unpacking and the standard
// library reach them. The target is absolute, so a relative path made counts as outside it.
extern "C" {

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_argument(flags, args);
    va_end(args);
    if (makes(flags)) {
        watch(path);
    }
    return real<int (*)(const char*, int, ...)>("open")(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_argument(flags, args);
    va_end(args);
    if (makes(flags) && (dir != AT_FDCWD || path[0] != '/')) {
        refuse("openat", path);
    } else if (makes(flags)) {
        watch(path);
    }
    return real<int (*)(int, const char*, int, ...)>("openat")(dir, path, flags, mode);
}

int mkdir(const char* path, mode_t mode) {
    watch(path);
    return real<int (*)(const char*, mode_t)>("mkdir")(path, mode);
}

int mkdirat(int dir, const char* path, mode_t mode) {
    refuse("mkdirat", path);
    return real<int (*)(int, const char*, mode_t)>("mkdirat")(dir, path, mode);
}

int symlink(const char* to, const char* path) {
    refuse("symlink", path);
    return real<int (*)(const char*, const char*)>("symlink")(to, path);
}

int link(const char* to, const char* path) {
    refuse("link", path);
    return real<int (*)(const char*, const char*)>("link")(to, path);
}

int mknod(const char* path, mode_t mode, dev_t dev) {
    refuse("mknod", path);
    return real<int (*)(const char*, mode_t, dev_t)>("mknod")(path, mode, dev);
}

int rename(const char* from, const char* to) {
    watch(to);
    return real<int (*)(const char*, const char*)>("rename")(from, to);
}

}  // extern "C"

namespace {

using namespace vozor::update;

// The scratch folder of this process: the package beside a box that holds the target a few
// levels down, so that a way out of the target lands where it is seen.
struct Scratch {
    fs::path root;
    fs::path package;
    fs::path box;
    fs::path target;

    Scratch() {
        const char* tmp = std::getenv("TMPDIR");
        std::string name = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                           "/vozor-unpack-fuzz-XXXXXX";
        check(::mkdtemp(name.data()) != nullptr);
        root = name;
        package = root / "package.zip";
        box = root / "box";
        target = box / "a" / "b" / "target";
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Scratch* g_scratch = nullptr;

void remove_scratch() {
    delete g_scratch;
}

const ExtractLimits kLimits{.max_bytes = 64 << 10, .max_entries = 16};

struct Found {
    std::map<fs::path, fs::file_status> items;  // below the target
    std::uintmax_t bytes = 0;
    std::size_t files = 0;
};

// What stands under the scratch folder: the package, the box with the target's folders,
// and under the target nothing but regular files and folders with their modes.
Found survey(const Scratch& s) {
    Found found;
    std::set<fs::path> outside;
    for (auto it = fs::recursive_directory_iterator(s.root); it != fs::end(it); ++it) {
        const fs::path path = it->path();
        const fs::file_status status = fs::symlink_status(path);
        const fs::path below = path.lexically_relative(s.target);
        if (below.empty() || below == "." || *below.begin() == "..") {
            outside.insert(path);
            continue;
        }
        const auto perms = static_cast<unsigned>(status.permissions());
        if (fs::is_regular_file(status)) {
            check(perms == 0644);
            ++found.files;
            found.bytes += fs::file_size(path);
        } else {
            check(fs::is_directory(status) && perms == 0755);
        }
        found.items.emplace(below, status);
    }
    check(outside ==
          std::set<fs::path>{s.package, s.box, s.box / "a", s.box / "a" / "b", s.target});
    return found;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ::umask(022);
    g_scratch = new Scratch();
    std::atexit(remove_scratch);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Scratch& s = *g_scratch;
    std::error_code ec;
    fs::remove_all(s.box, ec);
    fs::create_directories(s.target);
    {
        std::ofstream out(s.package, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        check(out.good());
    }

    g_watched = &s.target;
    const auto result = extract_update_archive(s.package, s.target, kLimits);
    g_watched = nullptr;

    const Found found = survey(s);
    check(found.files <= kLimits.max_entries && found.bytes <= kLimits.max_bytes);

    const int fd = ::open(s.package.c_str(), O_RDONLY | O_CLOEXEC);
    check(fd >= 0);
    const auto directory = read_zip_directory(fd, kLimits);
    ::close(fd);
    if (!result) {
        check(vozor::text::is_valid_utf8(result.error()));
        // A package whose directory is refused writes nothing.
        check(directory || found.items.empty());
        return 0;
    }
    check(directory.has_value());

    // Each item once, as it stands; each file of the size and mode of the last entry that
    // names it.
    std::map<fs::path, const DirectoryEntry*> last;
    for (const DirectoryEntry& entry : directory->entries) {
        last[sanitised_entry_path(entry.name.utf8)] = &entry;
    }
    std::set<fs::path> listed;
    for (const PayloadItem& item : *result) {
        check(!item.path.empty() && item.path.is_relative() && listed.insert(item.path).second);
        const auto on_disk = found.items.find(item.path);
        check(on_disk != found.items.end());
        check(item.folder == fs::is_directory(on_disk->second));
        const auto entry = last.find(item.path);
        check(entry != last.end() && entry->second->folder == item.folder);
        if (!item.folder) {
            check(fs::file_size(s.target / item.path) == entry->second->size);
            check(item.mode == entry_mode(*entry->second));
        }
    }
    // Every file on disk is an item; a folder is one or holds one.
    for (const auto& [path, status] : found.items) {
        check(listed.contains(path) || fs::is_directory(status));
    }
    return 0;
}
