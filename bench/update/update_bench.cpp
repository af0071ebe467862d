// Updater figures: a 100 MB package over loopback with and without Content-Length (peak
// resident growth, progress reports per second, download plus check against a plain
// transfer of the same bytes) and a 10 GB zip bomb (time to refusal, peak resident growth,
// bytes written), once with honest sizes and once with sizes that lie.

#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "fake_portal.h"
#include "process_memory.h"
#include "update/archive.h"
#include "update/install.h"
#include "zip_builder.h"

namespace {

using vozor::bench::reset_peak;
using vozor::bench::status_kib;

using namespace vozor;
using Clock = std::chrono::steady_clock;

// Decimal megabytes, unlike the 1 MiB pieces of the paced download. hash_only uses the same size,
// so its time can be set against the package figures.
constexpr std::uint64_t kPackageBytes = 100ull * 1000 * 1000;

// The first three fields of /proc/loadavg, with a line end.
std::string load_average() {
    // When the file cannot be read the strings stay empty and the result is only spaces and the
    // line end.
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen + "\n";
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The most reports that fell into any one second.
std::size_t busiest_second(const std::vector<Clock::time_point>& times) {
    // Slides a window over the times, which must be in ascending order. The window from first to
    // last always spans less than one second: for 0.0, 0.4, 0.9, 1.0 and 1.3 s, the report at 1.0
    // pushes out the one at 0.0, and the one at 1.3 makes four, the result. The inner loop stops
    // at the latest when first reaches last, and no reports give 0.
    std::size_t best = 0;
    std::size_t first = 0;
    for (std::size_t last = 0; last < times.size(); ++last) {
        while (times[last] - times[first] >= std::chrono::seconds(1)) {
            ++first;
        }
        best = std::max(best, last - first + 1);
    }
    return best;
}

// The baseline for the ratio: the sink only counts the bytes, so neither disk writes nor hashing
// are in the time. The client is created before the clock starts, which leaves its setup out too.
// The outcome of the request is not examined.
double plain_transfer(fakeportal::FakePortal& portal) {
    http::ClientOptions options;
    auto client = http::Client::create(options).value();
    http::Request request;
    request.url = portal.base_url() + "/dl/plain";
    request.transfer = true;
    std::uint64_t bytes = 0;
    request.sink = [&](std::string_view data) {
        bytes += data.size();
        return true;
    };
    const auto start = Clock::now();
    client->perform(request);
    return seconds_since(start);
}

// Both times are in seconds and come from the same run, one right after the other, so a load that
// slows both largely cancels out in the ratio. With 0.6 s against 0.4 s the ratio is 1.5.
struct PackageRun {
    double took = 0;
    double plain = 0;
    double ratio() const { return took / plain; }
};

// One run: a plain transfer, then the download and check of the same bytes.
PackageRun package_run(fakeportal::FakePortal& portal, const std::filesystem::path& scratch,
                       bool with_length, bool print) {
    PackageRun run;
    run.plain = plain_transfer(portal);

    update::InstallSetup setup;
    setup.executable = scratch / "app" / "client";
    setup.updates_folder = scratch / "updates";
    setup.program_pid = ::getpid();
    setup.download.hand_over_delay = std::chrono::milliseconds(0);
    std::filesystem::create_directories(scratch / "app");
    UpdateOffer offer;
    offer.version = "2.0";
    offer.url = portal.base_url() + "/dl/client";
    offer.sha256 = std::string(64, '0');  // stops right after the check
    std::mutex mutex;
    std::vector<Clock::time_point> reports;
    const long before = status_kib("VmRSS:");
    // VmHWM is a high-water mark, so without the reset it could still show memory from earlier
    // work, such as the 100 MB string of hash_only. The baseline is read just before, and the
    // plain transfer is already over by then.
    reset_peak();
    const auto start = Clock::now();
    const auto result = update::apply_update(
        offer,
        [&](std::uint64_t, std::uint64_t) {
            // Guards the vector while the callback appends; it is read only after apply_update has
            // returned.
            std::lock_guard lock(mutex);
            reports.push_back(Clock::now());
        },
        setup);
    run.took = seconds_since(start);
    const long peak = status_kib("VmHWM:");
    // The memory and report figures are printed for the one run that asks for them, while the
    // timing is returned from each run.
    if (print) {
        std::printf(
            "100 MB package, %s: peak RSS growth %.1f MB, %zu progress reports, at most %zu in "
            "one second (%s)\n",
            with_length ? "Content-Length" : "no Content-Length",
            static_cast<double>(peak - before) / 1024.0, reports.size(), busiest_second(reports),
            result ? "installed?" : result.error().c_str());
    }
    // Each run starts without the files that the previous one left in the updates folder.
    std::filesystem::remove_all(scratch / "updates");
    return run;
}

// The machine is shared: each figure is the median of several runs, told with the load.
void package_download(fakeportal::FakePortal& portal, const std::filesystem::path& scratch,
                      bool with_length) {
    constexpr int kRuns = 7;
    fakeportal::Reply reply;
    reply.generated_bytes = kPackageBytes;
    // Both paths serve the same reply, so the two timings of a run differ by what the client does
    // with the bytes and not by what it is sent.
    reply.no_content_length = !with_length;
    portal.set_reply("GET", "/dl/plain", reply);
    portal.set_reply("GET", "/dl/client", reply);
    plain_transfer(portal);  // warm the connection path once
    std::vector<PackageRun> runs;
    for (int i = 0; i < kRuns; ++i) {
        runs.push_back(package_run(portal, scratch, with_length, i == 0));
    }
    // Each figure is sorted on its own, so the median ratio need not be the median download over
    // the median plain time. Downloads of 1, 2 and 3 s against 1, 1 and 3 s give medians of 2 and
    // 1 but a median ratio of 1. The odd run count makes the middle element, index 3 of 7, a true
    // median.
    const auto median = [&](auto value) {
        std::vector<double> values;
        for (const PackageRun& run : runs) {
            values.push_back(value(run));
        }
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    // Best and worst are the lowest and highest ratio, not the shortest and longest time. The line
    // end comes from load_average.
    std::printf(
        "100 MB package, %s, median of %d: download + check %.3f s, plain transfer %.3f s, "
        "ratio %.2f (best %.2f, worst %.2f); load average %s",
        with_length ? "Content-Length" : "no Content-Length", kRuns,
        median([](const PackageRun& r) { return r.took; }),
        median([](const PackageRun& r) { return r.plain; }),
        median([](const PackageRun& r) { return r.ratio(); }),
        std::min_element(runs.begin(), runs.end(),
                         [](auto& a, auto& b) { return a.ratio() < b.ratio(); })
            ->ratio(),
        std::max_element(runs.begin(), runs.end(),
                         [](auto& a, auto& b) { return a.ratio() < b.ratio(); })
            ->ratio(),
        load_average().c_str());
}

// Progress reports of a download that takes about 3 s: 30 pieces of 1 MB, 100 ms apart.
void paced_download(fakeportal::FakePortal& portal, const std::filesystem::path& scratch,
                    bool with_length) {
    fakeportal::Reply reply;
    reply.content_type = "application/octet-stream";
    reply.no_content_length = !with_length;
    for (int i = 0; i < 30; ++i) {
        // The pauses stretch the transfer over several seconds. If a download finished within one
        // second, busiest_second would just return the total number of reports and say nothing
        // about their rate.
        reply.pieces.push_back({std::chrono::milliseconds(100), std::string(1 << 20, 'p')});
    }
    portal.set_reply("GET", "/dl/paced", reply);
    update::InstallSetup setup;
    setup.executable = scratch / "app" / "client";
    setup.updates_folder = scratch / "updates";
    setup.download.hand_over_delay = std::chrono::milliseconds(0);
    UpdateOffer offer;
    offer.version = "2.0";
    offer.url = portal.base_url() + "/dl/paced";
    offer.sha256 = std::string(64, '0');
    std::vector<Clock::time_point> reports;
    const auto start = Clock::now();
    update::apply_update(
        offer, [&](std::uint64_t, std::uint64_t) { reports.push_back(Clock::now()); }, setup);
    std::printf("30 MB over %.1f s, %s: %zu progress reports, at most %zu in one second\n",
                seconds_since(start), with_length ? "Content-Length" : "no Content-Length",
                reports.size(), busiest_second(reports));
    std::filesystem::remove_all(scratch / "updates");
}

// The floor under download + check on this machine: hashing alone.
void hash_only() {
    // Built before the clock starts, so filling the memory is not counted as hashing.
    const std::string bytes(kPackageBytes, 'a');
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    const auto start = Clock::now();
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
    std::printf("SHA-256 of 100 MB in memory: %.2f s\n", seconds_since(start));
}

// Five entries share one compressed stream, so the archive is costly to unpack but cheap to build:
// 5 times 2 GiB is 10 GiB of output.
void zip_bomb(const std::filesystem::path& scratch, bool honest) {
    std::uint32_t crc = 0;
    const std::string stream = testzip::zeros_deflate(2048, crc);  // 2 GiB each
    testzip::Writer writer;
    for (int i = 0; i < 5; ++i) {
        testzip::Entry entry;
        entry.name = "part" + std::to_string(i) + ".bin";
        entry.raw = stream;
        entry.crc = crc;
        // 0x80000000 is 2,147,483,648, exactly the 2 GiB an entry unpacks to. The lying variant
        // declares a single byte and keeps the same data and checksum, so only the size field
        // differs.
        entry.declared_size = honest ? 0x80000000u : 1u;
        writer.add(entry);
    }
    const auto bomb = scratch / "bomb.zip";
    writer.save(bomb.string());
    const auto target = scratch / "payload";
    std::filesystem::create_directories(target);
    // Taken while the stream and the writer are still in memory, so they belong to the baseline
    // and the growth is that of the extraction.
    const long before = status_kib("VmRSS:");
    reset_peak();
    const auto start = Clock::now();
    const auto result = update::extract_update_archive(bomb, target);
    const double took = seconds_since(start);
    const long peak = status_kib("VmHWM:");
    // Counts the files still in the target once extraction has returned; anything removed before
    // that does not show.
    std::uint64_t written = 0;
    for (const auto& item : std::filesystem::recursive_directory_iterator(target)) {
        if (item.is_regular_file()) {
            written += item.file_size();
        }
    }
    std::printf(
        "10 GB zip bomb (%s sizes, %.1f MB file): refused after %.2f s, peak RSS growth %.1f MB, "
        "%.0f MiB written (cap 2048 MiB): %s\n",
        honest ? "honest" : "lying", static_cast<double>(std::filesystem::file_size(bomb)) / 1e6,
        took, static_cast<double>(peak - before) / 1024.0, static_cast<double>(written) / 1048576.0,
        result ? "NOT REFUSED" : result.error().c_str());
    // The second call uses the same paths, and leftovers would be added to its written bytes.
    std::filesystem::remove_all(target);
    std::filesystem::remove(bomb);
}

}  // namespace

// Arguments: the parts to run (hash, package, paced, bomb); none runs them all.
int main(int argc, char** argv) {
    const std::vector<std::string> parts(argv + 1, argv + argc);
    // A name that matches no part is ignored, so a misspelt argument runs nothing and still exits
    // with 0. The parts run in the order below, whatever the order of the arguments.
    const auto wanted = [&](std::string_view part) {
        return parts.empty() || std::find(parts.begin(), parts.end(), part) != parts.end();
    };
    fakeportal::FakePortal portal;
    if (!portal.running()) {
        std::fprintf(stderr, "fake portal did not start\n");
        return 1;
    }
    ::setenv("SSL_CERT_FILE", portal.ca_file().c_str(), 1);
    const std::filesystem::path scratch = portal.scratch_folder();
    if (wanted("hash")) {
        hash_only();
    }
    if (wanted("package")) {
        package_download(portal, scratch, true);
        package_download(portal, scratch, false);
    }
    if (wanted("paced")) {
        paced_download(portal, scratch, true);
        paced_download(portal, scratch, false);
    }
    if (wanted("bomb")) {
        zip_bomb(scratch, true);
        zip_bomb(scratch, false);
    }
    return 0;
}
