#pragma once

// A folder made immutable (the file system's "i" attribute) for as long as the object lives:
// no file in it can be made, replaced or removed, by root neither, while reads go on. This is
// a settings folder on a home remounted read-only, for tests that run as root.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>

namespace vozor::test {

class FrozenFolder {
public:
    explicit FrozenFolder(const std::filesystem::path& folder)
        : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        frozen_ = set_immutable(true);
    }
    ~FrozenFolder() {
        thaw();
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FrozenFolder(const FrozenFolder&) = delete;
    FrozenFolder& operator=(const FrozenFolder&) = delete;

    // False where the file system has no such attribute or the process may not set it.
    bool frozen() const { return frozen_; }

    void thaw() {
        if (frozen_) {
            frozen_ = !set_immutable(false);
        }
    }

private:
    bool set_immutable(bool on) {
        int flags = 0;
        if (fd_ < 0 || ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) != 0) {
            return false;
        }
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        return ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
    }

    int fd_;
    bool frozen_ = false;
};

}  // namespace vozor::test
