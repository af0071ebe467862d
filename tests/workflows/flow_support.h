#pragma once

// What the workflow tests share: a key store beside the fake portal, pumping
// the UI thread until a flow has got somewhere, and holding a portal route's
// requests.

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>

#include "core/settings.h"
#include "fake_portal.h"
#include "platform/data_protection.h"
#include "platform/registry.h"

namespace vozor::test {

// Trusts the portal's CA and gives a store in its scratch folder, sealed with
// a key of `key_byte`.
inline SettingsStore portal_store(const fakeportal::FakePortal& portal, unsigned char key_byte) {
    ::setenv("SSL_CERT_FILE", portal.ca_file().c_str(), 1);
    platform::ProtectionKey key{};
    key.fill(key_byte);
    return SettingsStore{std::make_shared<platform::Registry>(portal.scratch_folder() + "/store"),
                         std::make_shared<platform::KeyProtector>(key)};
}

// Pumps the UI thread until `done` holds; false after a generous bound, so
// that a broken flow fails instead of hanging.
inline bool wait_until(const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

// Holds the requests of one route until opened.
class Gate {
public:
    void wait() {
        std::unique_lock lock(mutex_);
        opened_cv_.wait(lock, [&] { return open_; });
    }
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_cv_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_cv_;
    bool open_ = false;
};

}  // namespace vozor::test
