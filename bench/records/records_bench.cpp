// The ticket list reply (5,000 summaries with the fields the portal sends) read as typed
// records, and parsed as an untyped document by nlohmann-json, from the same bytes.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/records.h"

namespace {

// Both benchmarks read one shared string, which ticket_list builds on the first call and keeps for
// the life of the process. They fetch it before their loops, so building it is not timed.
// make_ticket_list draws from these word lists with a fixed seed and calls make_user for the
// people on a ticket. Each pass checks that all 5,000 tickets came out, and the bytes counted
// after the loop let the two readers be compared by throughput as well as by time.
const char* const kSubjects[] = {
    "Не печатает принтер в бухгалтерии",      "Нет доступа к общей папке \"Отчёты\"",
    "Outlook просит пароль после обновления", "Замена картриджа, 3 этаж",
    "VPN disconnects every 10 minutes",       "Установить 1С на новый ноутбук",
};
const char* const kStatuses[] = {"Новая", "В работе", "Ожидает ответа", "Решена", "Закрыта"};
const char* const kPriorities[] = {"Низкий", "Средний", "Высокий", "Критический"};
const char* const kNames[] = {"Анна Петрова", "Иван Смирнов", "Olga Ivanova", "Сергей Кузнецов"};

// Everything but the display name follows from the id. Multiples of 7 are agents holding both
// roles: 14 is an agent, 15 only a client.
nlohmann::ordered_json make_user(std::mt19937_64& rng, std::int64_t id) {
    nlohmann::ordered_json user;
    user["id"] = id;
    user["username"] = "user" + std::to_string(id);
    user["displayName"] = kNames[rng() % 4];
    user["email"] = "user" + std::to_string(id) + "@example.ru";
    user["role"] = id % 7 == 0 ? "agent" : "client";
    user["roles"] = id % 7 == 0 ? std::vector<std::string>{"agent", "client"}
                                : std::vector<std::string>{"client"};
    return user;
}

std::string make_ticket_list(std::size_t count) {
    // The fixed seed gives the same tickets on every run. The draws share one sequence, so adding
    // or moving one changes the data that follows it.
    std::mt19937_64 rng(42);
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < count; ++i) {
        nlohmann::ordered_json t;
        t["id"] = static_cast<std::int64_t>(100000 + i);
        t["subject"] = kSubjects[rng() % 6];
        t["status"] = kStatuses[rng() % 5];
        t["priority"] = kPriorities[rng() % 4];
        // The line break, the backslashes of the path and the quotes in one of the subjects must
        // be escaped in JSON, so both readers have escapes to undo and not just plain text to
        // copy.
        std::string description = "Здравствуйте!\nС утра ";
        description += kSubjects[rng() % 6];
        description += ". Компьютер: WS-" + std::to_string(rng() % 1000) +
                       ", путь C:\\Users\\user\\Documents. Спасибо.";
        t["description"] = description;
        // Days run from 10 to 27, so they have two digits without padding and exist in the month.
        t["createdAt"] = "2024-03-" + std::to_string(10 + rng() % 18) + "T09:15:00Z";
        // Every third ticket has a null due date, and every fourth a null assignee, so the readers
        // meet nulls as well as values. Both branches are wrapped because the conditional needs
        // one common type.
        t["dueAt"] = i % 3 == 0 ? nlohmann::ordered_json(nullptr)
                                : nlohmann::ordered_json("2024-04-01T18:00:00Z");
        t["assignee"] = i % 4 == 0 ? nlohmann::ordered_json(nullptr)
                                   : make_user(rng, static_cast<std::int64_t>(rng() % 50));
        t["hasUnread"] = rng() % 2 == 0;
        t["requester"] = make_user(rng, static_cast<std::int64_t>(1000 + rng() % 500));
        list.push_back(std::move(t));
    }
    return list.dump();
}

const std::string& ticket_list() {
    // Built on the first call only; later calls return the same string.
    static const std::string text = make_ticket_list(5000);
    return text;
}

void BM_RecordReader_TicketSummaryList(benchmark::State& state) {
    const std::string& text = ticket_list();
    for (auto _ : state) {
        auto list = vozor::read_body<std::vector<vozor::TicketSummary>>(text);
        // A failed or short read would look fast, so it ends the benchmark with an error instead
        // of giving a figure.
        if (!list || list->size() != 5000) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(list);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RecordReader_TicketSummaryList)->Unit(benchmark::kMillisecond);

void BM_NlohmannParse_TicketSummaryList(benchmark::State& state) {
    const std::string& text = ticket_list();
    for (auto _ : state) {
        // The last argument turns exceptions off: bad input gives a discarded value, which is why
        // is_discarded is tested next.
        auto value = nlohmann::json::parse(text, nullptr, false);
        if (value.is_discarded() || value.size() != 5000) {
            state.SkipWithError("parse failed");
            break;
        }
        benchmark::DoNotOptimize(value);
    }
    // Passes times the length of the text, from which the library works out bytes per second.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_NlohmannParse_TicketSummaryList)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
