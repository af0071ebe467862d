/*
 * Replaces whole files through a temporary file and a rename, and makes folders with an exact
 * mode. The new contents are written, given their mode, synced and closed before the rename, so
 * the target's name leads to either the old file or the complete new one. A failure up to and
 * including the rename removes the temporary file.
 */
#include "platform/atomic_file.h"

#include "platform/fd_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

namespace vozor::platform {
namespace {

void sync_dir(const std::filesystem::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

bool write_file_atomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
    const std::filesystem::path dir =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    // In the target's own folder, so that the rename stays within one file system.
    std::string temp = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
    // mkstemp creates the file with mode 0600 whatever the umask.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool ok = write_all(fd, bytes) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    // Closes the descriptor even when an earlier step failed.
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(temp.c_str(), path.c_str()) == 0) {
        sync_dir(dir);
        return true;
    }
    ::unlink(temp.c_str());
    return false;
}

bool create_dir_with_mode(const std::filesystem::path& dir, mode_t mode) {
    std::error_code ec;
    if (dir.has_parent_path()) {
        std::filesystem::create_directories(dir.parent_path(), ec);
    }
    // Made with its final mode, so it is never open to others, not even briefly.
    ::mkdir(dir.c_str(), mode);
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return false;
    }
    // The umask may have cleared bits, or the folder existed before with another mode.
    if ((st.st_mode & 07777) != mode && ::chmod(dir.c_str(), mode) != 0) {
        return false;
    }
    return true;
}

}  // namespace vozor::platform
