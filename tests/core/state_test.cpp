/*
 * Fixes the exact results of the state helpers: upload limits derived from portal settings, the
 * text fingerprint of a ticket list, the clearing of attachments, and the initial calendar and
 * confirmation states. The limits run as a table of named cases, while the other tests build small
 * values by hand and compare outcomes.
 */
#include "core/state.h"

#include <gtest/gtest.h>

namespace vozor {
namespace {

struct LimitsCase {
    const char* name;
    PortalInfo info;
    AttachmentPolicy expected;
    // GoogleTest finds this friend by argument-dependent lookup and prints the case name on
    // failure instead of dumping the struct.
    friend void PrintTo(const LimitsCase& c, std::ostream* os) { *os << c.name; }
};

// An empty optional stands for a setting the portal did not send, which the cases keep apart from
// zero, negative or blank values.
PortalInfo portal(std::optional<std::int64_t> mb, std::optional<std::int32_t> count,
                  std::optional<std::string> extensions) {
    PortalInfo i;
    i.attachment_max_file_size_mb = mb;
    i.attachment_max_count = count;
    i.attachment_allowed_extensions = std::move(extensions);
    return i;
}

AttachmentPolicy policy(std::int64_t size, std::uint32_t count, std::set<std::string> ext = {}) {
    return AttachmentPolicy{std::move(ext), size, count};
}

class AttachmentLimits : public ::testing::TestWithParam<LimitsCase> {};

TEST_P(AttachmentLimits, BuildsThePolicy) {
    EXPECT_EQ(attachment_limits(GetParam().info), GetParam().expected);
}

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// Absent, zero and negative numbers fall back to 104857600 bytes (100 * 1048576) and 20 files.
// Five megabytes give 5 * 1048576 = 5242880. 8796093022207 is the largest size whose product fits
// in 64 signed bits; one more would be 2^63, so the result is capped at kMax. Extensions split on
// commas, semicolons and whitespace, lose leading dots and become lower case, Cyrillic included;
// empty pieces and a lone dot are dropped. The bytes c2 a0 are a UTF-8 no-break space.
INSTANTIATE_TEST_SUITE_P(
    Cases, AttachmentLimits,
    ::testing::Values(
        LimitsCase{"Nothing", portal({}, {}, {}), policy(104857600, 20)},
        LimitsCase{"ZeroAndNegative", portal(0, -3, ""), policy(104857600, 20)},
        LimitsCase{"NegativeSize", portal(-1, 0, " "), policy(104857600, 20)},
        LimitsCase{"FiveMb", portal(5, 3, {}), policy(5242880, 3)},
        LimitsCase{"LargestExact", portal(8796093022207, {}, {}),
                   policy(8796093022207 * 1048576, 20)},
        LimitsCase{"Saturates", portal(8796093022208, {}, {}), policy(kMax, 20)},
        LimitsCase{"Huge", portal(9000000000000, {}, {}), policy(kMax, 20)},
        LimitsCase{"Extensions", portal({}, {}, ".PDF; .docx,,png\tJPG"),
                   policy(104857600, 20, {"pdf", "docx", "png", "jpg"})},
        LimitsCase{"DotsAndLines", portal({}, {}, "..zip\r\n.\n. rar"),
                   policy(104857600, 20, {"zip", "rar"})},
        LimitsCase{"OnlySeparators", portal({}, {}, " ,; ;, "), policy(104857600, 20)},
        LimitsCase{"UnicodeSpaceTrimmedAndLowered", portal({}, {}, "\xc2\xa0.ДОК\xc2\xa0,TXT"),
                   policy(104857600, 20, {"док", "txt"})}),
    [](const auto& i) { return i.param.name; });

TicketSummary ticket(std::int64_t id) {
    TicketSummary t;
    t.id = id;
    t.subject = "A";
    t.status = "B";
    t.priority = "Normal";
    return t;
}

// Fields are joined with '|' and each ticket ends with ';'. A missing value leaves its slot empty,
// so later fields keep their position. The assignee appears by display name, here E and not
// e.login.
TEST(TicketListFingerprint, NineFieldsPerTicket) {
    TicketSummary full = ticket(12);
    full.created_at = "C";
    full.description = "D";
    UserDto assignee;
    assignee.username = "e.login";
    assignee.display_name = "E";
    full.assignee = assignee;
    full.has_unread = true;
    TicketSummary bare = ticket(13);
    bare.has_unread = false;

    EXPECT_EQ(ticket_list_fingerprint({}), "");
    EXPECT_EQ(ticket_list_fingerprint({full}), "12|A|B|Normal|C||D|E|1;");
    EXPECT_EQ(ticket_list_fingerprint({ticket(13)}), "13|A|B|Normal|||||0;");
    EXPECT_EQ(ticket_list_fingerprint({full, bare}), "12|A|B|Normal|C||D|E|1;13|A|B|Normal|||||0;");
}

TEST(TicketListFingerprint, ChangesWithWhatTheRowsShow) {
    const std::vector<TicketSummary> list = {ticket(1), ticket(2)};
    // Edits only the second ticket of a copy and reports whether the fingerprint differs from that
    // of the untouched list.
    auto changed = [&](auto change) {
        auto other = list;
        change(other[1]);
        return ticket_list_fingerprint(other) != ticket_list_fingerprint(list);
    };
    EXPECT_EQ(ticket_list_fingerprint(list), ticket_list_fingerprint(std::vector(list)));
    EXPECT_TRUE(changed([](TicketSummary& t) { t.description = "new"; }));
    EXPECT_TRUE(changed([](TicketSummary& t) { t.has_unread = true; }));
    EXPECT_TRUE(changed([](TicketSummary& t) { t.due_at = "2026-02-17"; }));
    // Only the username is set, so an assignee without a display name must still alter the text.
    EXPECT_TRUE(changed([](TicketSummary& t) { t.assignee = UserDto{.username = "x"}; }));
    // An unset flag and an explicit false both come out as 0.
    EXPECT_FALSE(changed([](TicketSummary& t) { t.has_unread = false; }));
    // The requester is not part of the fingerprint, so a change there alone goes unnoticed.
    EXPECT_FALSE(changed([](TicketSummary& t) { t.requester = UserDto{.username = "x"}; }));
}

TEST(ClearNewTicketAttachments, EmptiesTheListThenRefreshesTheModel) {
    Locked<AppState> state;
    state.value.new_ticket_attachments = {{"a.png", "/tmp/a.png", 10}, {"b.pdf", "/tmp/b.pdf", 20}};
    state.value.comment_attachments = {{"c.txt", "/tmp/c.txt", 1}};
    // Counts the calls, because the expectations inside the callback would prove nothing if it
    // never ran.
    int refreshed = 0;
    clear_new_ticket_attachments(state, [&] {
        // Called with the lock released, so the refresh can read the list.
        std::unique_lock lock(state.mutex, std::try_to_lock);
        EXPECT_TRUE(lock.owns_lock());
        EXPECT_TRUE(state.value.new_ticket_attachments.empty());
        ++refreshed;
    });
    EXPECT_EQ(refreshed, 1);
    // Comment attachments are a separate list and must keep their one item.
    EXPECT_EQ(state.value.comment_attachments.size(), 1u);

    clear_new_ticket_attachments(state, [&] { ++refreshed; });
    EXPECT_EQ(refreshed, 2);  // an empty list still refreshes the model
}

TEST(CalendarForToday, ThisMonthNoDay) {
    const CalendarState today = calendar_for_today();
    // The result depends on the machine's clock, so only ranges can be checked; a clock set before
    // 2024 fails here.
    EXPECT_GE(today.view_year, 2024);
    EXPECT_GE(today.view_month, 1u);
    EXPECT_LE(today.view_month, 12u);
    EXPECT_FALSE(today.selected_day);
}

TEST(ConfirmState, ANewActionReplacesTheOld) {
    Locked<ConfirmState> confirm;
    EXPECT_FALSE(confirm.value.pending);
    confirm.value.pending =
        InstallUpdateAction{UpdateOffer{"1.2.0", "https://u/p.zip", "n", "ab", 5}};
    // There is one pending slot and no queue: this assignment discards the update offer held until
    // now.
    confirm.value.pending = NoticeAction{};
    EXPECT_TRUE(std::holds_alternative<NoticeAction>(*confirm.value.pending));
}

}  // namespace
}  // namespace vozor
