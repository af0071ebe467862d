// vozor-fakeportal: the fake portal with a few ready accounts, tickets, files and
// notifications, to try the client by hand. Prints its address and the CA file, then serves
// until interrupted. State lives in memory and is lost at exit. VOZOR_DEMO_ORGANIZATION and
// VOZOR_DEMO_DISPLAY_NAME, when set, replace the organisation's name and ivanov's display name;
// VOZOR_DEMO_HOLD_MS holds the answer to each new comment and ticket that many milliseconds,
// VOZOR_DEMO_PROFILE_HOLD_MS the answer to each read of the profile, VOZOR_DEMO_HOLD_AUTH_MS
// each logout and registration. VOZOR_DEMO_FAILING_DETAILS, when set, answers every ticket's
// detail with 500. When the file VOZOR_DEMO_REFUSE_FILE names appears, the next request finds
// every session ended (the file is removed).

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <thread>

#include "fake_portal.h"

namespace {

using nlohmann::json;
using vozor::fakeportal::FakePortal;
using vozor::fakeportal::RecordedRequest;
using vozor::fakeportal::Reply;

// Serves a small help desk API from memory behind FakePortal. main installs one fallback handler
// and no other route, so requests go through it: it prints the request, may end the sessions, fail
// or sleep as the environment asks, then calls DemoPortal::handle. That method first answers the
// routes that need no session, then maps the bearer token to an account, then tries the remaining
// routes in turn. Login and refresh give out the tokens, which lead to account names and so to an
// Account. One mutex in DemoPortal guards this state, and the sleeps happen before it is taken.
struct Account {
    std::string password;
    json user;
    json profile;
};

// An empty variable counts as unset and gives the fallback too. `fallback` must not be null, as a
// std::string is built from it.
std::string env_or(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

// The public methods lock `mutex_`; the private helpers do not, and expect their caller to hold
// it. The mutex is not recursive, so a helper that locked it again would hang or worse.
class DemoPortal {
public:
    // The order matters: tickets copy the users of both accounts and notifications copy ticket
    // subjects, so accounts come first and notifications last. No lock is needed, since no other
    // thread can reach the object yet.
    DemoPortal() {
        accounts_["ivanov"] = {"secret",
                               {{"id", 7},
                                {"username", "ivanov"},
                                {"displayName", env_or("VOZOR_DEMO_DISPLAY_NAME", "Иван Иванов")},
                                {"email", "ivanov@example.ru"},
                                {"role", "user"},
                                {"roles", {"user"}}},
                               {}};
        accounts_["petrova"] = {"secret",
                                {{"id", 8},
                                 {"username", "petrova"},
                                 {"displayName", "Мария Петрова"},
                                 {"email", "petrova@example.ru"},
                                 {"role", "agent"},
                                 {"roles", {"agent"}}},
                                {}};
        for (auto& [name, account] : accounts_) {
            // The profile is a separate copy of the user's fields. A later PUT changes the profile
            // alone and leaves `user`, which logins and comments send, as it was.
            account.profile = {
                {"username", name},
                {"email", account.user["email"]},
                {"organizationName", env_or("VOZOR_DEMO_ORGANIZATION", "ООО «Ромашка»")},
                {"displayName", account.user["displayName"]},
                {"phone", nullptr},
                {"position", nullptr},
                {"telegramChatId", nullptr},
                {"telegramPersonalEnabled", false}};
        }
        // These three calls take the ids 101, 102 and 103 from `next_ticket_`. The notifications
        // below name 101 and 102, so a ticket added ahead of these would shift what they point to.
        add_ticket("Не печатает принтер на 3 этаже", "После обновления драйвера принтер молчит.",
                   "Открыта", 1, "High");
        add_ticket("Доступ к папке бухгалтерии", "Нужен доступ на чтение.", "В работе", 2,
                   "Normal");
        add_ticket("Заменить картридж", "Картридж HP 85A.", "Выполнена", 5, "Low");
        notifications_ = json::array();
        add_notification(1, "Новый комментарий", "Петрова ответила в заявке", 101);
        add_notification(2, "Статус изменён", "Заявка взята в работу", 102);
    }

    Reply handle(const RecordedRequest& request) {
        // Held until the reply is built, so a route can read and change several maps as one step.
        std::lock_guard guard(mutex_);
        const std::string organization = env_or("VOZOR_DEMO_ORGANIZATION", "ООО «Ромашка»");
        const std::string& path = request.path;
        const std::string& method = request.method;
        // An empty body is read as JSON null, and the last argument turns parse exceptions off, so
        // malformed text gives a discarded value. The routes that call value() need an object,
        // since value() throws on any other kind.
        json body = json::parse(request.body.empty() ? "null" : request.body, nullptr, false);
        std::smatch match;

        // The routes from here to forgot-password are tried before the session check, so they work
        // without a token.
        if (method == "GET" && path == "/api/meta/portal") {
            return ok({{"organizationName", organization},
                       {"attachmentMaxFileSizeMb", 100},
                       {"attachmentAllowedExtensions", "pdf,png,jpg,txt,docx,xlsx,zip"},
                       {"attachmentMaxCount", 20}});
        }
        if (method == "POST" && path == "/api/auth/login") {
            std::string name = body.value("username", "");
            auto it = accounts_.find(name);
            // An unknown name and a wrong password get the same reply. The test for end() must
            // stay first, as the iterator is read right after it.
            if (it == accounts_.end() || body.value("password", "") != it->second.password) {
                return Reply::json(401, R"({"message":"invalid_credentials"})");
            }
            return ok(issue(name));
        }
        if (method == "POST" && path == "/api/auth/refresh") {
            auto it = refresh_tokens_.find(body.value("refreshToken", ""));
            if (it == refresh_tokens_.end()) {
                return Reply::json(401, R"({"message":"token_invalid"})");
            }
            // Copied before the erase, which invalidates the iterator. Each refresh token works
            // once: after refresh-1 is traded for refresh-2, sending refresh-1 again gives 401.
            std::string name = it->second;
            refresh_tokens_.erase(it);
            return ok(issue(name));
        }
        if (method == "POST" && path == "/api/auth/register") {
            return ok({{"message", "Заявка на регистрацию принята. Проверьте почту."}});
        }
        if (method == "POST" && path == "/api/auth/forgot-password") {
            return ok({{"email", "ivanov@example.ru"}});
        }

        // From here on a request needs a live access token. An unknown path therefore gets 401
        // without one, and reaches the 404 at the end only with one.
        std::string user = signed_in_user(request);
        if (user.empty()) {
            return Reply::json(401, R"({"message":"Unauthorized"})");
        }
        // The lookup inserts nothing: tokens are issued only for names found in `accounts_`, and
        // no account is removed. The reference lets the profile and password routes change the
        // stored account.
        Account& account = accounts_[user];
        if (method == "POST" && path == "/api/auth/logout") {
            refresh_tokens_.erase(body.value("refreshToken", ""));
            return ok(json::object());
        }
        if (method == "GET" && path == "/api/tickets") {
            json list = json::array();
            // The map is walked in rising id order, which is the order of the list. The match is
            // on the bytes of the subject, so it is case-sensitive, and an empty search keeps
            // every ticket.
            std::string search = search_text(request.query);
            for (const auto& [id, ticket] : tickets_) {
                if (search.empty() ||
                    ticket["subject"].get<std::string>().find(search) != std::string::npos) {
                    list.push_back(summary(ticket));
                }
            }
            return ok(list);
        }
        if (method == "POST" && path == "/api/tickets") {
            int id = add_ticket(body.value("subject", ""), body.value("description", ""), "Открыта",
                                1, body.value("priority", "Normal"));
            return ok({{"id", id}});
        }
        if (method == "GET" && path == "/api/tickets/watchers") {
            json users = json::array();
            for (const auto& [name, other] : accounts_) {
                users.push_back(other.user);
            }
            return ok(users);
        }
        // Compiled once, at the first request that gets this far. regex_match must cover the whole
        // path, so kTicket takes /api/tickets/101 but not /api/tickets/101/comments.
        static const std::regex kTicket(R"(/api/tickets/(\d+))");
        static const std::regex kComments(R"(/api/tickets/(\d+)/comments)");
        static const std::regex kAttachments(R"(/api/tickets/(\d+)/attachments)");
        if (std::regex_match(path, match, kTicket) && method == "GET") {
            // Group 1 holds the digits of the path: /api/tickets/102 gives 102. `match` points
            // into `request.path`, which outlives it.
            auto it = tickets_.find(std::stoi(match[1]));
            return it == tickets_.end() ? Reply::json(404, "") : ok(it->second);
        }
        if (std::regex_match(path, match, kComments) && method == "POST") {
            auto it = tickets_.find(std::stoi(match[1]));
            if (it == tickets_.end()) {
                return Reply::json(404, "");
            }
            // The counter is shared by all tickets, so comment ids are unique across them. The
            // stored copy and the reply are the same object, id included.
            json comment = {{"id", next_comment_++},
                            {"body", body.value("body", "")},
                            {"createdAt", "2026-12-15T10:00:00Z"},
                            {"author", account.user},
                            {"isInternal", false}};
            it->second["comments"].push_back(comment);
            return ok(comment);
        }
        if (std::regex_match(path, match, kAttachments) && method == "POST") {
            auto it = tickets_.find(std::stoi(match[1]));
            if (it == tickets_.end() || request.parts.empty()) {
                return Reply::json(404, "");
            }
            // The size comes from the recorded count, not from the length of `content`, which
            // stops at 64 KiB. Only the first part is listed, and its bytes are not stored.
            it->second["attachments"].push_back({{"id", next_attachment_++},
                                                 {"fileName", request.parts[0].file_name},
                                                 {"size", request.parts[0].size}});
            return Reply::json(201, "");
        }
        if (method == "GET" && path == "/api/meta/categories") {
            return ok(json::array({{{"id", 1}, {"name", "Оборудование"}},
                                   {{"id", 2}, {"name", "Доступы"}},
                                   {{"id", 3}, {"name", "Программы"}}}));
        }
        if (method == "GET" && path == "/api/files") {
            return ok(json::array(
                {{{"id", 1},
                  {"title", "Регламент поддержки"},
                  {"description", "Сроки и порядок работы"},
                  {"fileName", "reglament.txt"},
                  {"size", 64},
                  {"organizationName", env_or("VOZOR_DEMO_ORGANIZATION", "ООО «Ромашка»")}}}));
        }
        static const std::regex kDownload(R"(/api/(files/\d+/download|attachments/\d+))");
        if (method == "GET" && std::regex_match(path, kDownload)) {
            // The text is 64 bytes long in UTF-8 (30 Cyrillic letters at two bytes, plus two
            // spaces, the full stop and the newline), matching the "size" of 64 listed by
            // /api/files, so change both together. The id in the path is not looked up.
            Reply file = Reply::json(200, "Заявки принимаются круглосуточно.\n");
            file.content_type = "application/octet-stream";
            return file;
        }
        if (path == "/api/profile" && method == "GET") {
            return ok(account.profile);
        }
        if (path == "/api/profile" && method == "PUT") {
            for (const char* key : {"displayName", "phone", "position"}) {
                // A key missing from the body becomes null, so the client has to send all three to
                // keep them. The other profile fields cannot be changed here.
                account.profile[key] = body.contains(key) ? body[key] : json(nullptr);
            }
            return ok(account.profile);
        }
        if (method == "POST" && path == "/api/profile/password") {
            if (body.value("currentPassword", "") != account.password) {
                return Reply::json(400, R"({"message":"Invalid credentials"})");
            }
            if (body.value("newPassword", "") != body.value("confirmPassword", "")) {
                return Reply::json(400, R"({"message":"password_mismatch"})");
            }
            // The next login needs the new password. Tokens already given out keep working, as
            // they are tied to the name alone.
            account.password = body.value("newPassword", "");
            return Reply::json(204, "");
        }
        if (method == "POST" && path == "/api/profile/telegram/connect") {
            return ok({{"botUsername", "vozor_helpdesk_bot"},
                       {"connectUrl", "https://t.me/vozor_helpdesk_bot?start=demo"}});
        }
        if (method == "POST" &&
            (path == "/api/profile/telegram/disconnect" || path == "/api/profile/telegram/test" ||
             path == "/api/notifications/read-all" || path == "/api/notifications/read" ||
             path == "/api/presence/ping")) {
            // Of these paths only read-all changes state; after it unread-count answers 0.
            if (path == "/api/notifications/read-all") {
                for (auto& notification : notifications_) {
                    notification["isRead"] = true;
                }
            }
            return Reply::json(204, "");
        }
        if (method == "GET" && path == "/api/notifications/unread-count") {
            int unread = 0;
            for (const auto& notification : notifications_) {
                unread += notification["isRead"].get<bool>() ? 0 : 1;
            }
            return ok({{"count", unread}});
        }
        if (method == "GET" &&
            (path == "/api/notifications" || path == "/api/notifications/poll")) {
            // "count" is the number of all notifications, read or not. Its use as "lastId" holds
            // because the constructor numbers them 1, 2 and so on without gaps; other ids would
            // need the real last one.
            return ok({{"count", notifications_.size()},
                       {"notifications", notifications_},
                       {"lastId", notifications_.size()}});
        }
        return Reply::json(404, R"({"message":"not found"})");
    }

    // Every token given out is refused from now on.
    void end_every_session() {
        // Clearing both maps matters: with refresh tokens left, a client could get a new session
        // without logging in.
        std::lock_guard guard(mutex_);
        access_tokens_.clear();
        refresh_tokens_.clear();
    }

private:
    static Reply ok(const json& value) { return Reply::json(200, value.dump()); }

    // Both tokens share one number: the first login gives access-1 and refresh-1, the next issue
    // access-2 and refresh-2. `name` must be an existing account, as the lookup for "user" would
    // otherwise add an empty one.
    json issue(const std::string& name) {
        ++issued_;
        std::string access = "access-" + std::to_string(issued_);
        std::string refresh = "refresh-" + std::to_string(issued_);
        access_tokens_[access] = name;
        refresh_tokens_[refresh] = name;
        return {{"accessToken", access}, {"refreshToken", refresh}, {"user", accounts_[name].user}};
    }

    // Returns the account name, or an empty string when the header is absent, is not a bearer
    // token or holds an unknown one. The 7 is the length of "Bearer " with its space.
    std::string signed_in_user(const RecordedRequest& request) {
        std::string header = request.header("Authorization").value_or("");
        if (!header.starts_with("Bearer ")) {
            return {};
        }
        auto it = access_tokens_.find(header.substr(7));
        return it == access_tokens_.end() ? std::string() : it->second;
    }

    // Works only when `search` is the first parameter, and takes everything after "search=" as the
    // text. Escapes are undone byte by byte, so %D0%9F becomes the two UTF-8 bytes of one Cyrillic
    // letter; a "+" stays a "+".
    static std::string search_text(const std::string& query) {
        if (!query.starts_with("search=")) {
            return {};
        }
        std::string out;
        for (std::size_t i = 7; i < query.size(); ++i) {
            // Both digits must be present: in "search=%41" the size is 10 and i + 2 is 9, so it
            // decodes to "A", while the cut "search=%4" is copied as it stands.
            if (query[i] == '%' && i + 2 < query.size()) {
                out.push_back(static_cast<char>(std::stoi(query.substr(i + 1, 2), nullptr, 16)));
                i += 2;
            } else {
                out.push_back(query[i]);
            }
        }
        return out;
    }

    // Comments, attachments and watchers start as empty arrays, so a client sees [] rather than
    // null. The caller gets the new id.
    int add_ticket(const std::string& subject, const std::string& description,
                   const std::string& status, int status_id, const std::string& priority) {
        int id = next_ticket_++;
        tickets_[id] = {{"id", id},
                        {"subject", subject},
                        {"description", description},
                        {"status", status},
                        {"statusId", status_id},
                        {"priority", priority},
                        {"createdAt", "2026-12-14T09:30:00Z"},
                        {"requester", accounts_["ivanov"].user},
                        {"assignee", accounts_["petrova"].user},
                        {"comments", json::array()},
                        {"attachments", json::array()},
                        {"watchers", json::array()}};
        return id;
    }

    // Leaves out the comments, attachments and watchers. Reading a missing key of a const json is
    // undefined, so each key used here must be one that add_ticket sets.
    static json summary(const json& ticket) {
        return {{"id", ticket["id"]},
                {"subject", ticket["subject"]},
                {"status", ticket["status"]},
                {"priority", ticket["priority"]},
                {"description", ticket["description"]},
                {"createdAt", ticket["createdAt"]},
                {"assignee", ticket["assignee"]},
                {"requester", ticket["requester"]},
                {"hasUnread", false}};
    }

    // The ticket must exist already, as at() throws otherwise. Its subject is copied into the
    // notification.
    void add_notification(int id, const std::string& title, const std::string& message,
                          int ticket_id) {
        notifications_.push_back({{"id", id},
                                  {"title", title},
                                  {"message", message},
                                  {"isRead", false},
                                  {"ticketId", ticket_id},
                                  {"ticketSubject", tickets_.at(ticket_id).at("subject")},
                                  {"createdAt", "2026-12-15T08:00:00Z"}});
    }

    // Guards every member below.
    std::mutex mutex_;
    std::map<std::string, Account> accounts_;
    std::map<std::string, std::string> access_tokens_;
    std::map<std::string, std::string> refresh_tokens_;
    std::map<int, json> tickets_;
    json notifications_;
    // Not reset when the sessions end, so a refused token's text is not given out again.
    int issued_ = 0;
    int next_ticket_ = 101;
    int next_comment_ = 1;
    int next_attachment_ = 1;
};

}  // namespace

int main() {
    vozor::fakeportal::block_stop_signals();

    FakePortal portal;
    if (!portal.running()) {
        std::fputs("vozor-fakeportal: the server could not be started\n", stderr);
        return 1;
    }
    DemoPortal demo;
    // Each request is printed as it comes, for a run by hand or by a script to check.
    const std::chrono::milliseconds hold(
        std::strtol(env_or("VOZOR_DEMO_HOLD_MS", "0").c_str(), nullptr, 10));
    const std::chrono::milliseconds profile_hold(
        std::strtol(env_or("VOZOR_DEMO_PROFILE_HOLD_MS", "0").c_str(), nullptr, 10));
    // Unlike the settings read through env_or, this one is on even when the variable is empty.
    const bool failing_details = std::getenv("VOZOR_DEMO_FAILING_DETAILS") != nullptr;
    const std::chrono::milliseconds hold_auth(
        std::strtol(env_or("VOZOR_DEMO_HOLD_AUTH_MS", "0").c_str(), nullptr, 10));
    const std::string refuse_file = env_or("VOZOR_DEMO_REFUSE_FILE", "");
    // The demo is captured by reference because its state must carry over between requests; the
    // settings are copied and stay fixed for the run.
    portal.set_fallback([&demo, hold, profile_hold, failing_details, hold_auth,
                         refuse_file](const RecordedRequest& request) {
        std::printf("%s %s\n", request.method.c_str(), request.path.c_str());
        std::fflush(stdout);
        // A successful remove both detects the file and uses it up, so one appearance ends the
        // sessions once. It comes before handle(), so this same request already meets the empty
        // token maps.
        if (!refuse_file.empty() && std::remove(refuse_file.c_str()) == 0) {
            demo.end_every_session();
        }
        static const std::regex kDetail(R"(/api/tickets/\d+)");
        // Decided before the session check, so even a request without a token gets the 500.
        // Comments and attachments under a ticket do not match and work as usual.
        if (failing_details && request.method == "GET" && std::regex_match(request.path, kDetail)) {
            return Reply::json(500, "");
        }
        if (request.method == "POST" &&
            (request.path.ends_with("/comments") || request.path == "/api/tickets")) {
            // The wait comes before handle(), outside its lock, so it does not keep other requests
            // from the demo's state. A new ticket or comment is therefore stored only after the
            // hold.
            std::this_thread::sleep_for(hold);
        }
        if (request.method == "GET" && request.path == "/api/profile") {
            std::this_thread::sleep_for(profile_hold);
        }
        if (request.method == "POST" &&
            (request.path == "/api/auth/logout" || request.path == "/api/auth/register")) {
            std::this_thread::sleep_for(hold_auth);
        }
        return demo.handle(request);
    });
    // Printed once the handler is set, so a script that waits for the address can send requests at
    // once.
    std::printf("Fake portal: %s\n", portal.base_url().c_str());
    std::printf("CA file:     %s\n", portal.ca_file().c_str());
    std::printf("Accounts:    ivanov / secret, petrova / secret\n");
    std::printf("Run the client with SSL_CERT_FILE=%s and the server address %s\n",
                portal.ca_file().c_str(), portal.base_url().c_str());
    std::printf("Ctrl+C stops the portal.\n");
    // Output to a pipe or file is usually buffered in full, and without the flush a script could
    // wait for these lines until exit.
    std::fflush(stdout);
    vozor::fakeportal::wait_for_stop();
    return 0;
}
