// set_rows of the ticket list model with 5,000 rows: the same list again (a
// refresh where nothing changed), one row changed, and the top row gone.

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <vector>

#include "shell/list_models.h"
#include "shell/row_types.h"

namespace {

// Each benchmark fills one model with 5,000 rows before its loop and then times set_rows alone:
// the next list is copied while the clock is paused and moved into the model when it runs again.
// ticket_rows derives the varying fields from the row's index, so two calls with the same count
// give equal lists, and the lists differ only where a benchmark changes them. main is written out
// because a QCoreApplication has to exist while the benchmarks run.
std::vector<vozor::TicketRowData> ticket_rows(int count) {
    std::vector<vozor::TicketRowData> rows;
    rows.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        rows.push_back({.assignee = QStringLiteral("Иван Смирнов"),
                        .created_at = QStringLiteral("01.02.2026 10:%1").arg(i % 60),
                        .due_at = QStringLiteral("Не установлен"),
                        .status = QStringLiteral("В работе"),
                        .subject = QStringLiteral("Не печатает принтер %1").arg(i),
                        .summary = QStringLiteral("Здравствуйте! С утра не печатает принтер"),
                        .id = 100000 + i,
                        .status_kind = 2});
    }
    return rows;
}

constexpr int kRows = 5000;

void BM_SetRowsIdentical(benchmark::State& state) {
    vozor::RowListModel<vozor::TicketRowData> model;
    const auto rows = ticket_rows(kRows);
    model.set_rows(rows);
    for (auto _ : state) {
        state.PauseTiming();
        auto next = rows;  // the new list arrives as its own copy
        state.ResumeTiming();
        model.set_rows(std::move(next));
    }
}
BENCHMARK(BM_SetRowsIdentical)->Unit(benchmark::kMicrosecond);

void BM_SetRowsOneChanged(benchmark::State& state) {
    vozor::RowListModel<vozor::TicketRowData> model;
    auto rows = ticket_rows(kRows);
    model.set_rows(rows);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The status flips on each pass: round 1 sets the closed text, round 2 puts the first one
        // back. With a fixed value the second pass would hand over a list equal to the one the
        // model already has.
        rows[2500].status =
            (++round % 2) != 0 ? QStringLiteral("Закрыта") : QStringLiteral("В работе");
        auto next = rows;
        state.ResumeTiming();
        model.set_rows(std::move(next));
    }
}
BENCHMARK(BM_SetRowsOneChanged)->Unit(benchmark::kMicrosecond);

void BM_SetRowsTopRemovedAndBack(benchmark::State& state) {
    vozor::RowListModel<vozor::TicketRowData> model;
    const auto rows = ticket_rows(kRows);
    // Everything but row 0, so 4,999 rows.
    const std::vector<vozor::TicketRowData> shorter(rows.begin() + 1, rows.end());
    model.set_rows(rows);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Odd rounds take the top row away and even rounds bring it back, so the reported time is
        // an average over removals and insertions.
        auto next = (++round % 2) != 0 ? shorter : rows;
        state.ResumeTiming();
        model.set_rows(std::move(next));
    }
}
BENCHMARK(BM_SetRowsTopRemovedAndBack)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
