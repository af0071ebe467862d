// The portal of the shell's idle and memory benchmark: any login signs in, and the ticket list
// and the unread count follow a control file that the benchmark rewrites while the client runs.
// The file holds "<tickets> <unread>": that many tickets, and that many unread notifications
// (the first `unread` tickets are marked unread too). Prints its address and CA file, then a
// line "<method> <path>" for every request, and serves until it is stopped.
//   vozor_bench_idle_portal CONTROL_FILE

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <utility>

#include "fake_portal.h"

namespace {

using nlohmann::json;
using vozor::fakeportal::FakePortal;
using vozor::fakeportal::RecordedRequest;
using vozor::fakeportal::Reply;

// The index is i % 5 in ticket_list, and statusId is that index plus one. Ticket 7 gets entry 2
// and statusId 3. A status added or removed here needs the same change to both moduli there.
const char* const kStatuses[] = {"Открыта", "В работе", "Ожидает ответа", "Выполнена", "Закрыта"};

json user(int id, const std::string& name, const std::string& display_name) {
    return {{"id", id},
            {"username", name},
            {"displayName", display_name},
            {"email", name + "@example.ru"},
            {"role", "user"},
            {"roles", {"user"}}};
}

// The text depends on the two counts alone, which is what lets handle keep it between requests. A
// count of zero gives an empty array, and an unread figure above the count marks every ticket.
std::string ticket_list(int count, int unread) {
    json list = json::array();
    const json requester = user(7, "ivanov", "Иван Иванов");
    for (int i = 0; i < count; ++i) {
        // Ids start at 100000, so the first 100,000 tickets have ids that begin with 1, and the
        // details branch in handle relies on that digit. Ticket 25 is 100025.
        list.push_back(
            {{"id", 100000 + i},
             {"subject", "Не печатает принтер в бухгалтерии, кабинет " + std::to_string(i)},
             {"status", kStatuses[i % 5]},
             {"statusId", i % 5 + 1},
             {"priority", "Normal"},
             {"description",
              "Принтер HP в кабинете " + std::to_string(i) + " пишет: замятие бумаги"},
             {"createdAt", "2026-03-07T10:15:00Z"},
             {"dueAt", i % 3 == 0 ? json("2026-03-20T18:00:00Z") : json(nullptr)},
             {"assignee", user(8 + i % 9, "agent" + std::to_string(i % 9), "Сергей Кузнецов")},
             {"requester", requester},
             {"hasUnread", i < unread}});
    }
    return list.dump();
}

// Ids run from 1 to unread, so the highest one equals the lastId that handle sends. Notification 1
// points at ticket 100000, the first one ticket_list marks unread; if unread exceeds the ticket
// count, the later ones name tickets that are not in the list.
json notifications(int unread) {
    json list = json::array();
    for (int i = 1; i <= unread; ++i) {
        list.push_back({{"id", i},
                        {"title", "Новый комментарий"},
                        {"message", "Петрова ответила в заявке"},
                        {"isRead", false},
                        {"ticketId", 100000 + i - 1},
                        {"ticketSubject", "Заявка " + std::to_string(i)},
                        {"createdAt", "2026-12-15T08:00:00Z"}});
    }
    return list;
}

class IdlePortal {
public:
    explicit IdlePortal(std::string control) : control_(std::move(control)) {}

    // Answers by path alone; the method is logged but not compared. The lock is held to the end,
    // so the counts, the cached list and the printed line belong to one request, and the control
    // file is read again each time so that a rewrite shows in the very next answer.
    Reply handle(const RecordedRequest& request) {
        std::lock_guard guard(mutex_);
        std::printf("%s %s\n", request.method.c_str(), request.path.c_str());
        // Output to a pipe or file is normally buffered in blocks, so without the flush a reader
        // would see the request lines late and in bursts.
        std::fflush(stdout);
        read_control();
        const std::string& path = request.path;
        if (path == "/api/auth/login" || path == "/api/auth/refresh") {
            return ok({{"accessToken", "access"},
                       {"refreshToken", "refresh"},
                       {"user", user(7, "ivanov", "Иван Иванов")}});
        }
        if (path == "/api/tickets") {
            // The list is serialised again only when a count has changed, so repeated polling of a
            // long list costs the portal little. After "25 0" becomes "25 3" the next request
            // rebuilds it once.
            if (list_for_ != std::pair(tickets_, unread_)) {
                list_ = ticket_list(tickets_, unread_);
                list_for_ = {tickets_, unread_};
            }
            return Reply::json(200, list_);
        }
        // The details that the list's description prefetch asks for once.
        if (path.starts_with("/api/tickets/1")) {
            // The prefix test has already ensured a leading digit, so the conversion has something
            // to parse: "/api/tickets/100007" yields 100007. The ticket need not be in the current
            // list.
            const std::string id = path.substr(std::string("/api/tickets/").size());
            return ok({{"id", std::stoll(id)},
                       {"subject", "Не печатает принтер в бухгалтерии"},
                       {"description", "Принтер HP пишет: замятие бумаги"},
                       {"status", "Открыта"},
                       {"statusId", 1},
                       {"priority", "Normal"},
                       {"comments", json::array()},
                       {"attachments", json::array()},
                       {"watchers", json::array()}});
        }
        if (path == "/api/notifications/unread-count") {
            return ok({{"count", unread_}});
        }
        // Nothing new arrives while the client idles.
        if (path == "/api/notifications/poll") {
            // lastId agrees with the one in the full notifications answer, so both describe the
            // same newest entry.
            return ok({{"count", 0}, {"notifications", json::array()}, {"lastId", unread_}});
        }
        if (path == "/api/notifications") {
            return ok({{"count", unread_},
                       {"notifications", notifications(unread_)},
                       {"lastId", unread_}});
        }
        if (path == "/api/meta/portal") {
            return ok({{"organizationName", "ООО «Ромашка»"},
                       {"attachmentMaxFileSizeMb", 100},
                       {"attachmentAllowedExtensions", "pdf,png,jpg,txt"},
                       {"attachmentMaxCount", 20}});
        }
        if (path == "/api/profile") {
            return ok({{"username", "ivanov"},
                       {"email", "ivanov@example.ru"},
                       {"organizationName", "ООО «Ромашка»"},
                       {"displayName", "Иван Иванов"},
                       {"phone", nullptr},
                       {"position", nullptr},
                       {"telegramChatId", nullptr},
                       {"telegramPersonalEnabled", false}});
        }
        if (path == "/api/meta/categories") {
            return ok(json::array({{{"id", 1}, {"name", "Оборудование"}}}));
        }
        // The details branch above does not catch this path, because it wants a 1 after the last
        // slash.
        if (path == "/api/tickets/watchers") {
            return ok(json::array({user(8, "petrova", "Мария Петрова")}));
        }
        if (path == "/api/files") {
            return ok(json::array());
        }
        if (path == "/api/presence/ping" || path == "/api/auth/logout") {
            return Reply::json(204, "");
        }
        return Reply::json(404, R"({"message":"not found"})");
    }

private:
    static Reply ok(const json& value) { return Reply::json(200, value.dump()); }

    // Keeps the last values when the file is missing or being rewritten.
    void read_control() {
        std::ifstream file(control_);
        int tickets = 0;
        int unread = 0;
        // Both numbers must parse and be non-negative before either is stored, so the counts
        // change as a pair. A file holding only "30" leaves both as they were.
        if (file >> tickets >> unread && tickets >= 0 && unread >= 0) {
            tickets_ = tickets;
            unread_ = unread;
        }
    }

    std::mutex mutex_;
    std::string control_;
    // Served until the control file has been read successfully for the first time.
    int tickets_ = 25;
    int unread_ = 0;
    std::string list_;
    // The counts list_ was built for. read_control refuses negative numbers, so the starting pair
    // matches no real counts and the first list request always builds the text.
    std::pair<int, int> list_for_{-1, -1};
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: vozor_bench_idle_portal CONTROL_FILE\n", stderr);
        return 2;
    }
    // Done before the portal exists because a thread inherits the signal mask of the one that
    // creates it.
    vozor::fakeportal::block_stop_signals();

    FakePortal portal;
    if (!portal.running()) {
        std::fputs("vozor_bench_idle_portal: the server could not be started\n", stderr);
        return 1;
    }
    IdlePortal idle(argv[1]);
    // Set before the address is printed, so a client started on reading that line already finds
    // its answers in place.
    portal.set_fallback([&idle](const RecordedRequest& request) { return idle.handle(request); });
    std::printf("Portal: %s\nCA file: %s\n", portal.base_url().c_str(), portal.ca_file().c_str());
    std::fflush(stdout);
    vozor::fakeportal::wait_for_stop();
    return 0;
}
