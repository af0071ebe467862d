// UI-thread time of the ticket list for 5,000 tickets, every description
// known (so no prefetch starts): a list completion that brings the same list
// or one changed ticket, a search keystroke, and a click on the
// hide-completed check box (which writes the store with fsync).

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "api/api_client.h"
#include "core/settings.h"
#include "core/state.h"
#include "platform/data_protection.h"
#include "platform/registry.h"
#include "shell/app_context.h"
#include "shell/mainwindow.h"
#include "workflows/ticket_list.h"

namespace vozor {
namespace {

const char* const kStatuses[] = {"Новая", "В работе", "Ожидает ответа", "Решена", "Закрыта"};

std::vector<TicketSummary> tickets(std::size_t count) {
    std::vector<TicketSummary> list;
    for (std::size_t i = 0; i < count; ++i) {
        TicketSummary t;
        t.id = static_cast<std::int64_t>(100000 + i);
        t.subject = "Не печатает принтер в бухгалтерии, кабинет " + std::to_string(i);
        t.status = kStatuses[i % 5];
        t.priority = "Средний";
        t.description = "Принтер HP в кабинете " + std::to_string(i) + " пишет: замятие бумаги";
        t.created_at = "2026-03-07T10:15:00Z";
        t.due_at = i % 3 == 0 ? std::optional<std::string>("2026-03-20T18:00:00Z") : std::nullopt;
        t.assignee =
            UserDto{.username = "agent" + std::to_string(i % 9), .display_name = "Сергей Кузнецов"};
        t.has_unread = i % 11 == 0;
        list.push_back(std::move(t));
    }
    return list;
}

struct Fixture {
    Fixture() {
        folder = std::filesystem::temp_directory_path() / "vozor-ticket-list-bench";
        std::filesystem::remove_all(folder);
        platform::ProtectionKey key{};
        key.fill(0x42);
        SettingsStore store{std::make_shared<platform::Registry>(folder.string()),
                            std::make_shared<platform::KeyProtector>(key)};
        ctx.window = &window;
        ctx.api = api_client_new(make_shared_locked(AppSettings{}),
                                 make_shared_locked(AuthSession{}), store, {});
        ctx.state = make_shared_locked(AppState{});
        workflows::register_ticket_list_handlers(ctx);
        list = tickets(5000);
        {
            std::lock_guard lock(ctx.state->mutex);
            for (const TicketSummary& t : list) {
                ctx.state->value.description_cache[t.id] = *t.description;
                ctx.state->value.search_text_cache[t.id] = t.subject + " " + *t.description;
            }
        }
        workflows::finish_ticket_list(window, ctx, list);
    }
    ~Fixture() { std::filesystem::remove_all(folder); }

    std::filesystem::path folder;
    MainWindow window;
    AppContext ctx;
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
        std::vector<TicketSummary> same = f.list;
        state.ResumeTiming();
        workflows::finish_ticket_list(f.window, f.ctx, std::move(same));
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
        state.ResumeTiming();
        workflows::finish_ticket_list(f.window, f.ctx, std::move(changed));
    }
}
BENCHMARK(BM_ListCompletionOneTicketChanged)->Unit(benchmark::kMillisecond);

void BM_SearchKeystroke(benchmark::State& state) {
    Fixture& f = fixture();
    workflows::finish_ticket_list(f.window, f.ctx, f.list);
    const QString texts[] = {QStringLiteral("прин"), QStringLiteral("принт")};
    int i = 0;
    for (auto _ : state) {
        const QString& text = texts[i++ % 2];
        f.window.set_ticket_search(text);
        f.window.ticket_search_changed(text);
    }
    f.window.set_ticket_search({});
    f.window.ticket_search_changed({});
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

void BM_HideCompletedClick(benchmark::State& state) {
    Fixture& f = fixture();
    bool hide = true;
    for (auto _ : state) {
        hide = !hide;
        f.window.set_hide_closed_tickets(hide);
        f.window.hide_closed_toggled(hide);
    }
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
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
