// Portal client figures against the fake portal in this process: TLS handshakes and the median
// time per request for 200 small requests (one thread, then 8 threads), and the peak resident
// memory growth of a 100 MB upload and a 100 MB download.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "api/endpoints.h"
#include "fake_portal.h"
#include "platform/data_protection.h"
#include "platform/registry.h"
#include "process_memory.h"
#include "support/settle.h"

namespace {

using vozor::bench::reset_peak;
using vozor::bench::status_kib;

using namespace vozor;
using Clock = std::chrono::steady_clock;

// main starts one fake portal and runs the measurements one after another against it, each with a
// client that new_client builds for it. Before a request goes out, the portal is given the reply
// for that path, and main sets the certificate and proxy variables before the first client exists.
// small_requests reads the portal's handshake counters before and after its run; large_upload and
// large_download reset the peak memory just before the transfer and read it just after. Client and
// portal share this process, so the memory figures hold the share of both. A failed transfer is
// printed and leaves the exit code at 0.
constexpr int kRequests = 200;
constexpr int kThreads = 8;
constexpr std::uint64_t kLargeBytes = 100ull * 1024 * 1024;

// Each call makes new settings, session and store objects, so a measurement does not start with a
// client an earlier one has used. The registry path is the same on every call.
SharedApiClient new_client(fakeportal::FakePortal& portal) {
    platform::ProtectionKey key{};
    SettingsStore store{std::make_shared<platform::Registry>(portal.scratch_folder() + "/store"),
                        std::make_shared<platform::KeyProtector>(key)};
    AppSettings settings;
    settings.base_url = portal.base_url();
    AuthSession session;
    session.access_token = "bench-access";
    session.refresh_token = "bench-refresh";
    return api_client_new(make_shared_locked(settings), make_shared_locked(session), store);
}

// Taken by value, so sorting leaves the caller's list in its order. An even count gives the upper
// of the two middle values: with 200 times it is index 100, the 101st smallest. An empty list
// gives 0.
double median_ms(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void small_requests(fakeportal::FakePortal& portal, int threads) {
    auto client = new_client(portal);
    // The portal outlives this call and its counters keep growing, so only the difference belongs
    // to this run.
    std::uint64_t handshakes_before = portal.handshakes();
    std::uint64_t resumed_before = portal.resumed_handshakes();
    // One list per thread, sized before any thread starts: each worker appends to times[t] alone
    // and needs no lock. The failure count is shared, hence its mutex.
    std::vector<std::vector<double>> times(threads);
    int failures = 0;
    std::mutex failures_mutex;
    auto started = Clock::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // t is captured by value because the loop goes on changing it; the references stay valid
        // because the workers are joined below.
        workers.emplace_back([&, t] {
            // Whole-number division: 8 threads send 25 requests each, 200 together. A thread count
            // that does not divide kRequests would send fewer than the number printed.
            for (int i = 0; i < kRequests / threads; ++i) {
                auto begin = Clock::now();
                auto count = api_unread_count(*client);
                // The time is kept before the result is looked at, so failed requests count in the
                // median too.
                times[t].push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
                if (!count) {
                    std::lock_guard lock(failures_mutex);
                    ++failures;
                }
            }
        });
    }
    // After the joins no worker is left, so the lists and the failure count can be read without
    // the lock.
    for (auto& worker : workers) {
        worker.join();
    }
    double total = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    std::vector<double> all;
    for (auto& list : times) {
        all.insert(all.end(), list.begin(), list.end());
    }
    std::printf(
        "%d small requests, %d thread(s): %llu TLS handshakes (%llu resumed), "
        "median %.3f ms per request, %.1f ms in all, %d failed\n",
        kRequests, threads,
        static_cast<unsigned long long>(portal.handshakes() - handshakes_before),
        static_cast<unsigned long long>(portal.resumed_handshakes() - resumed_before),
        median_ms(all), total, failures);
    (void)test::settle(*client->store.writer);
}

void large_upload(fakeportal::FakePortal& portal) {
    std::string path = portal.scratch_folder() + "/upload.bin";
    {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // 100 blocks of 1 MiB make kLargeBytes. The block and the descriptor are gone at the end
        // of this scope, before the memory baseline is read.
        std::vector<char> block(1 << 20, 'u');
        for (std::uint64_t written = 0; written < kLargeBytes; written += block.size()) {
            if (::write(fd, block.data(), block.size()) < 0) {
                break;
            }
        }
        ::close(fd);
    }
    auto client = new_client(portal);
    portal.set_reply("POST", "/api/tickets/1/attachments", fakeportal::Reply::json(201, ""));
    // Comes after the file and the client are made, so that the peak of preparing them is not
    // taken for the upload's.
    reset_peak();
    long before = status_kib("VmRSS:");
    auto begin = Clock::now();
    auto sent = api_upload_attachment(*client, 1, path, std::nullopt);
    double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    long peak = status_kib("VmHWM:");
    // What the portal recorded is the check on the client's own result: the size of the first part
    // of the latest request, or 0 when no request or no part came.
    auto received = portal.requests_to("POST", "/api/tickets/1/attachments");
    std::uint64_t size =
        received.empty() || received.back().parts.empty() ? 0 : received.back().parts[0].size;
    std::printf("100 MB upload: %s, %llu bytes arrived, %.2f s, peak RSS growth %.1f MB\n",
                sent ? "ok" : sent.error().c_str(), static_cast<unsigned long long>(size), seconds,
                (peak - before) / 1024.0);
    std::filesystem::remove(path);
    (void)test::settle(*client->store.writer);
}

void large_download(fakeportal::FakePortal& portal) {
    auto client = new_client(portal);
    fakeportal::Reply file;
    // The reply is given a byte count and no 100 MB body, so nothing of that size is built here
    // before the baseline.
    file.generated_bytes = kLargeBytes;
    portal.set_reply("GET", "/api/files/1/download", file);
    std::string folder = portal.scratch_folder() + "/downloads";
    std::filesystem::create_directories(folder);
    reset_peak();
    long before = status_kib("VmRSS:");
    auto begin = Clock::now();
    auto saved = api_download_file_to(*client, "/files/1/download", "large.bin", folder);
    double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    long peak = status_kib("VmHWM:");
    // The saved path exists only on success; after a failure the size is printed as 0.
    std::uintmax_t size = saved ? std::filesystem::file_size(*saved) : 0;
    std::printf("100 MB download: %s, %ju bytes saved, %.2f s, peak RSS growth %.1f MB\n",
                saved ? "ok" : saved.error().c_str(), size, seconds, (peak - before) / 1024.0);
    (void)test::settle(*client->store.writer);
}

}  // namespace

int main() {
    fakeportal::FakePortal portal;
    if (!portal.running()) {
        std::fputs("fake portal could not start\n", stderr);
        return 1;
    }
    ::setenv("SSL_CERT_FILE", portal.ca_file().c_str(), 1);
    ::setenv("NO_PROXY", "127.0.0.1", 1);
    // Set once, as both runs of small_requests ask for the same path.
    portal.set_reply("GET", "/api/notifications/unread-count",
                     fakeportal::Reply::json(200, R"({"count":3})"));
    small_requests(portal, 1);
    small_requests(portal, kThreads);
    large_upload(portal);
    large_download(portal);
    return 0;
}
