#pragma once

// A session bus that takes connections and never answers (a Secret Service that hangs), put
// in DBUS_SESSION_BUS_ADDRESS for as long as it lives.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "support/temp_home.h"

namespace vozor::test {

class MuteBus {
public:
    MuteBus() {
        const std::string path = (home_.root() / "bus").string();
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        bound_ = fd_ >= 0 &&
                 ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
                 ::listen(fd_, 16) == 0;
        home_.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + path);
    }
    ~MuteBus() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    MuteBus(const MuteBus&) = delete;
    MuteBus& operator=(const MuteBus&) = delete;

    bool listening() const { return bound_; }

private:
    TempHome home_;
    int fd_ = -1;
    bool bound_ = false;
};

}  // namespace vozor::test
