// The ticket list for 5,000 tickets, every description known (so no prefetch
// starts).
//
// UI-thread time: a list completion that brings the same list or one changed
// ticket, or 5,000 tickets into an empty list (the worker's part runs untimed
// before it, as on the worker),
// a search keystroke, and a click on the hide-completed check box (its store
// write runs on a worker). The worker's comparison of 5,000 tickets is timed
// on its own.
//
// Resident memory, printed before the benchmarks: the list read from JSON on
// a worker thread and accepted, with its rows; then a list of 25; then after
// malloc_trim, which hands back what the allocator keeps free.

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/api_client.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/worker_pool.h"
#include "platform/data_protection.h"
#include "platform/registry.h"
#include "process_memory.h"
#include "records/ticket.h"
#include "shell/app_context.h"
#include "shell/mainwindow.h"
#include "support/run_posted.h"
#include "support/settle.h"
#include "workflows/ticket_list.h"

namespace vozor {
namespace {

const char* const kStatuses[] = {"Новая", "В работе", "Ожидает ответа", "Решена", "Закрыта"};

// The list as the portal sends it.
std::string list_json(std::size_t count) {
    std::string json = "[";
    for (std::size_t i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        if (i > 0) {
            json += ',';
        }
        json += R"({"id":)" + std::to_string(100000 + i) +
                R"(,"subject":"Не печатает принтер в бухгалтерии, кабинет )" + n +
                R"(","status":")" + kStatuses[i % 5] +
                R"(","priority":"Средний","description":"Принтер HP в кабинете )" + n +
                R"( пишет: замятие бумаги","createdAt":"2026-03-07T10:15:00Z","dueAt":)" +
                (i % 3 == 0 ? R"("2026-03-20T18:00:00Z")" : "null") + R"(,"assignee":{"id":)" +
                std::to_string(i % 9 + 1) + R"(,"username":"agent)" + std::to_string(i % 9) +
                R"(","displayName":"Сергей Кузнецов","email":"agent@example.ru","role":"agent"},)" +
                R"("requester":{"id":)" + std::to_string(500 + i % 40) +
                R"(,"username":"user","displayName":"Ирина Петрова","email":"user@example.ru"},)" +
                R"("hasUnread":)" + (i % 11 == 0 ? "true" : "false") + "}";
    }
    return json + "]";
}

// Read on a thread of its own, as a worker reads the portal's answer.
std::vector<TicketSummary> read_on_worker(const std::string& json) {
    std::vector<TicketSummary> tickets;
    std::thread([&] { tickets = read_body<std::vector<TicketSummary>>(json).value(); }).join();
    return tickets;
}

struct Window {
    explicit Window(const std::string& folder_name) {
        folder = std::filesystem::temp_directory_path() / folder_name;
        std::filesystem::remove_all(folder);
        platform::ProtectionKey key{};
        key.fill(0x42);
        SettingsStore store{std::make_shared<platform::Registry>(folder.string()),
                            std::make_shared<platform::KeyProtector>(key)};
        ctx.window = &window;
        ctx.api = api_client_new(make_shared_locked(AppSettings{}),
                                 make_shared_locked(AuthSession{}), store);
        ctx.state = make_shared_locked(AppState{});
        workflows::register_ticket_list_handlers(ctx);
    }
    ~Window() {
        (void)test::settle(*ctx.api->store.writer, test::run_posted);
        std::filesystem::remove_all(folder);
    }

    // The worker's comparison, then the completion.
    void complete(std::vector<TicketSummary> tickets) {
        workflows::finish_ticket_list(
            window, ctx, workflows::compare_ticket_list(*ctx.state, std::move(tickets)));
    }

    // Every description known, as after the prefetch and ticket visits.
    void know_descriptions(const std::vector<TicketSummary>& tickets) {
        std::lock_guard lock(ctx.state->mutex);
        for (const TicketSummary& t : tickets) {
            ctx.state->value.description_cache[t.id] = *t.description;
            ctx.state->value.search_text_cache[t.id] = t.subject + " " + *t.description;
        }
    }

    std::filesystem::path folder;
    MainWindow window;
    AppContext ctx;
};

double mib(long kib) {
    return static_cast<double>(kib) / 1024.0;
}

// Bytes the allocator has handed out and not got back, all arenas and the
// blocks it maps on their own.
double in_use_mib() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / 1048576.0;
}

void report_memory() {
    const std::string big = list_json(5000);
    const std::string small = list_json(25);
    Window w("vozor-ticket-list-memory");
    // Libraries and first-use tables are not the list's.
    w.complete(read_on_worker(small));
    w.complete({});
    malloc_trim(0);
    const long before = bench::status_kib("VmRSS:");
    const double used_before = in_use_mib();

    std::vector<TicketSummary> tickets = read_on_worker(big);
    const double used_list = in_use_mib() - used_before;
    w.know_descriptions(tickets);
    const double used_caches = in_use_mib() - used_before - used_list;
    w.complete(std::move(tickets));
    const long filled = bench::status_kib("VmRSS:");
    const double used_filled = in_use_mib() - used_before;
    w.complete(read_on_worker(small));
    worker_pool().wait_idle(std::chrono::seconds(30));  // the old list is freed there
    const long shrunk = bench::status_kib("VmRSS:");
    const double used_shrunk = in_use_mib() - used_before;
    malloc_trim(0);
    const long trimmed = bench::status_kib("VmRSS:");
    std::printf(
        "resident memory: 5,000 tickets %+.1f MiB; shrunk to 25 %+.1f MiB; after malloc_trim "
        "%+.1f MiB (over %.1f MiB)\n"
        "in use: 5,000 tickets %+.1f MiB (the list %.1f, the two caches %.1f, rows and the "
        "rest %.1f); shrunk to 25 %+.1f MiB\n",
        mib(filled - before), mib(shrunk - before), mib(trimmed - before), mib(before), used_filled,
        used_list, used_caches, used_filled - used_list - used_caches, used_shrunk);
    std::fflush(stdout);
}

struct Fixture {
    Fixture() : w("vozor-ticket-list-bench") {
        list = read_on_worker(list_json(5000));
        w.know_descriptions(list);
        w.complete(list);
    }

    Window w;
    std::vector<TicketSummary> list;
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_ListCompletionUnchanged(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        workflows::TicketListReply reply = workflows::compare_ticket_list(*f.w.ctx.state, f.list);
        state.ResumeTiming();
        workflows::finish_ticket_list(f.w.window, f.w.ctx, std::move(reply));
    }
}
BENCHMARK(BM_ListCompletionUnchanged)->Unit(benchmark::kMillisecond);

void BM_ListCompletionOneTicketChanged(benchmark::State& state) {
    Fixture& f = fixture();
    bool flip = false;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<TicketSummary> changed = f.list;
        flip = !flip;
        changed[2500].status = flip ? "В работе" : "Новая";
        workflows::TicketListReply reply =
            workflows::compare_ticket_list(*f.w.ctx.state, std::move(changed));
        state.ResumeTiming();
        workflows::finish_ticket_list(f.w.window, f.w.ctx, std::move(reply));
    }
    f.w.complete(f.list);
}
BENCHMARK(BM_ListCompletionOneTicketChanged)->Unit(benchmark::kMillisecond);

// 5,000 tickets into an empty list, every description known: the UI thread's
// part of the first fill, after the worker's part (untimed).
void BM_FirstFill(benchmark::State& state) {
    Window w("vozor-ticket-list-first-fill");
    w.window.set_hide_closed_tickets(false);  // every ticket makes a row
    const std::vector<TicketSummary> list = read_on_worker(list_json(5000));
    for (auto _ : state) {
        state.PauseTiming();
        w.complete({});
        worker_pool().wait_idle(std::chrono::seconds(30));  // the old list is freed there
        w.know_descriptions(list);
        workflows::TicketListReply reply = workflows::compare_ticket_list(*w.ctx.state, list);
        state.ResumeTiming();
        workflows::finish_ticket_list(w.window, w.ctx, std::move(reply));
    }
    if (w.window.ticket_rows_model().rows().size() != list.size()) {
        state.SkipWithError("the list was not filled");
    }
}
BENCHMARK(BM_FirstFill)->Unit(benchmark::kMillisecond);

// The worker's part of the same: the fingerprints, the comparison and the
// 5,000 rows.
void BM_FirstFillWorker(benchmark::State& state) {
    Window w("vozor-ticket-list-first-fill-worker");
    const std::vector<TicketSummary> list = read_on_worker(list_json(5000));
    w.complete({});
    w.know_descriptions(list);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<TicketSummary> copy = list;
        state.ResumeTiming();
        benchmark::DoNotOptimize(workflows::compare_ticket_list(*w.ctx.state, std::move(copy)));
    }
}
BENCHMARK(BM_FirstFillWorker)->Unit(benchmark::kMillisecond);

// Off the UI thread: the fingerprints and the comparison of a list that
// arrives unchanged.
void BM_WorkerComparison(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<TicketSummary> same = f.list;
        state.ResumeTiming();
        benchmark::DoNotOptimize(workflows::compare_ticket_list(*f.w.ctx.state, std::move(same)));
    }
}
BENCHMARK(BM_WorkerComparison)->Unit(benchmark::kMillisecond);

void BM_SearchKeystroke(benchmark::State& state) {
    Fixture& f = fixture();
    const QString texts[] = {QStringLiteral("прин"), QStringLiteral("принт")};
    int i = 0;
    for (auto _ : state) {
        const QString& text = texts[i++ % 2];
        f.w.window.set_ticket_search(text);
        f.w.window.ticket_search_changed(text);
    }
    f.w.window.set_ticket_search({});
    f.w.window.ticket_search_changed({});
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

void BM_HideCompletedClick(benchmark::State& state) {
    Fixture& f = fixture();
    bool hide = true;
    for (auto _ : state) {
        hide = !hide;
        f.w.window.set_hide_closed_tickets(hide);
        f.w.window.hide_closed_toggled(hide);
    }
    // The fixture lives until the exit: the clicks' writes end here.
    (void)test::settle(*f.w.ctx.api->store.writer, test::run_posted);
}
BENCHMARK(BM_HideCompletedClick)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vozor

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    vozor::open_ui_queue(&app);
    benchmark::Initialize(&argc, argv);
    vozor::report_memory();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
