// The characters of a text, as a screen reader gets them, against Unicode's
// own grapheme tables (the unicode-data package): every line of
// GraphemeBreakTest.txt, read through character_starts and through the text
// interface's character pieces, and every code point of
// GraphemeBreakProperty.txt, probed beside a letter, a mark, a control, a
// Devanagari letter, Thai's am or a partner of its kind as its value says,
// lines of the table's form where two scripts meet, and what the code points
// knowingly not followed give instead.

#include <gtest/gtest.h>

#include <QChar>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "widgets/access/text_offsets.h"
#include "widgets/access/text_pieces.h"

namespace {

using vozor::PieceKind;
using vozor::PieceSide;

const QString tables = QStringLiteral(VOZOR_UNICODE_TABLES);

// What is knowingly not followed: 82 code points in ranges, each with its
// reason (31 spacing marks, Malayalam's dot reph, 50 code points new in
// Unicode 15.0). A line of GraphemeBreakTest.txt that holds one is to be
// broken, and so is a probe of each at least, so that an entry no longer
// needed fails; no line holds one today.
struct NotFollowed {
    char32_t first;
    char32_t last;
    const char* why;
};

constexpr const char* spacing_mark =
    "a spacing mark: no character begins before a mark here, where Unicode lets this tall "
    "vowel or tone begin one";
constexpr const char* newer =
    "new in Unicode 15.0: Qt 6.4's data is Unicode 14.0 and holds it unassigned";

constexpr NotFollowed not_followed[] = {
    {0x102B, 0x102C, spacing_mark},  // Myanmar
    {0x1038, 0x1038, spacing_mark},
    {0x1062, 0x1064, spacing_mark},
    {0x1067, 0x106D, spacing_mark},
    {0x1083, 0x1083, spacing_mark},
    {0x1087, 0x108C, spacing_mark},
    {0x108F, 0x108F, spacing_mark},
    {0x109A, 0x109C, spacing_mark},
    {0xAA7B, 0xAA7B, spacing_mark},
    {0xAA7D, 0xAA7D, spacing_mark},
    {0x1A61, 0x1A61, spacing_mark},  // Tai Tham
    {0x1A63, 0x1A64, spacing_mark},
    {0x11720, 0x11721, spacing_mark},  // Ahom
    {0x0D4E, 0x0D4E,
     "Malayalam's dot reph: Qt 6.4's syllables break after it, so a character begins after it "
     "before a letter or digit of any script found by its syllables, Malayalam's or another's"},
    {0x0CF3, 0x0CF3, newer},
    {0x0ECE, 0x0ECE, newer},
    {0x10EFD, 0x10EFF, newer},
    {0x11241, 0x11241, newer},
    {0x11F00, 0x11F03, newer},
    {0x11F34, 0x11F3A, newer},
    {0x11F3E, 0x11F42, newer},
    {0x13439, 0x13440, newer},
    {0x13447, 0x13455, newer},
    {0x1E08F, 0x1E08F, newer},
    {0x1E4EC, 0x1E4EF, newer},
};

const NotFollowed* listed(char32_t c) {
    for (const NotFollowed& entry : not_followed) {
        if (c >= entry.first && c <= entry.last) {
            return &entry;
        }
    }
    return nullptr;
}

// The text of code points, each whole (QString::fromUcs4 would take a
// leading U+FEFF for a byte order mark).
QString text_of(const QList<char32_t>& code_points) {
    QString text;
    for (const char32_t c : code_points) {
        if (QChar::requiresSurrogates(c)) {
            text += QChar(QChar::highSurrogate(c));
            text += QChar(QChar::lowSurrogate(c));
        } else {
            text += QChar(static_cast<char16_t>(c));
        }
    }
    return text;
}

// Where the characters of `code_points` begin, in UTF-16 units, from the
// code points where they begin.
QList<int> in_units(const QList<char32_t>& code_points, const QList<int>& starts) {
    QList<int> units;
    for (const int start : starts) {
        units.append(static_cast<int>(text_of(code_points.first(start)).size()));
    }
    return units;
}

// The lines of a table without its comments: each with its number.
std::vector<std::pair<int, QString>> table_lines(const QString& name) {
    QFile file(tables + u'/' + name);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << file.fileName().toStdString()
                      << " cannot be read: the unicode-data package (scripts/setup.sh)";
        return {};
    }
    std::vector<std::pair<int, QString>> lines;
    for (int number = 1; !file.atEnd(); ++number) {
        const QString line = QString::fromUtf8(file.readLine()).section(u'#', 0, 0).trimmed();
        if (!line.isEmpty()) {
            lines.emplace_back(number, line);
        }
    }
    return lines;
}

struct BreakLine {
    QList<char32_t> code_points;
    QList<int> starts;  // where each character begins, in code points
};

// "÷ 0020 × 0308 ÷ 0020 ÷": the code points, and a break at each ÷ but the
// last.
BreakLine break_line(const QString& line) {
    BreakLine parsed;
    for (const QString& token : line.split(u' ', Qt::SkipEmptyParts)) {
        if (token == u"÷") {
            parsed.starts.append(static_cast<int>(parsed.code_points.size()));
        } else if (token != u"×") {
            parsed.code_points.append(token.toUInt(nullptr, 16));
        }
    }
    parsed.starts.removeLast();
    return parsed;
}

std::string hex(const QList<char32_t>& code_points) {
    std::string text;
    for (const char32_t c : code_points) {
        text += (text.empty() ? "" : " ") + QString::number(c, 16).toUpper().toStdString();
    }
    return text;
}

std::string starts_text(const QList<int>& starts) {
    std::string text;
    for (const int start : starts) {
        text += ' ' + std::to_string(start);
    }
    return text;
}

// One line in GraphemeBreakTest.txt's form ("÷ 0020 × 0308 ÷"), where
// `where` tells it: followed, both through character_starts and through the
// text interface's character pieces, or broken if it holds a listed code
// point.
void check_line(const std::string& where, const QString& line) {
    const BreakLine parsed = break_line(line);
    const QString text = text_of(parsed.code_points);
    const QList<int> wanted = in_units(parsed.code_points, parsed.starts);
    const QList<int> found = vozor::character_starts(text);
    const NotFollowed* known = nullptr;
    for (const char32_t c : parsed.code_points) {
        known = known != nullptr ? known : listed(c);
    }
    if (known != nullptr) {
        EXPECT_NE(found, wanted) << where << " is followed, though listed (" << known->why
                                 << "): " << line.toStdString();
        return;
    }
    EXPECT_EQ(found, wanted) << where << ": " << line.toStdString()
                             << "\n  found:" << starts_text(found);

    // Asked as the text interface asks, in characters (code points, as the
    // table counts): the character at each one is the cluster that holds it.
    const vozor::CharOffsets offsets(text);
    const int count = static_cast<int>(parsed.code_points.size());
    QList<int> bounds = parsed.starts;
    bounds.append(count);
    for (int at = 0, cluster = 0; at < count; ++at) {
        cluster += at == bounds[cluster + 1] ? 1 : 0;
        const vozor::TextPiece piece = vozor::piece_in_chars(
            text, offsets, [] { return QList<int>{}; }, 0, at, PieceKind::Character, PieceSide::At);
        EXPECT_EQ(piece.start, bounds[cluster]) << where << ", at " << at;
        EXPECT_EQ(piece.end, bounds[cluster + 1]) << where << ", at " << at;
    }
}

TEST(CharacterTable, EveryLineOfUnicodesBreakTestIsFollowedButTheListed) {
    const auto lines = table_lines(QStringLiteral("GraphemeBreakTest.txt"));
    ASSERT_GT(lines.size(), 600u);
    for (const auto& [number, line] : lines) {
        check_line("line " + std::to_string(number), line);
    }
}

// Where a run of a script that Qt 6.4 finds by its syllables (Devanagari,
// Thai) meets another, as Unicode's rules break them: the table holds no
// letter of such a script.
TEST(CharacterTable, WhereTwoScriptsMeetTheRulesHold) {
    const char* const lines[] = {
        // A prepended mark joins what follows (GB9b): Arabic's number sign
        // before a Devanagari letter, Kaithi's before a Devanagari digit.
        "÷ 0600 × 0915 ÷",
        "÷ 110BD × 0966 ÷",
        // Thai's am joins a prepended mark (GB9b, GB9a) and a tag (GB9a).
        "÷ 0600 × 0E33 ÷",
        "÷ 0061 × E0041 × 0E33 ÷",
    };
    for (const char* line : lines) {
        check_line("a meeting of scripts", QString::fromUtf8(line));
    }
}

// What the listed code points give, in the table's form. Unicode joins
// Malayalam's dot reph to all that follows it but a control; here a
// character begins after it before a letter or digit of any script that
// Qt 6.4 finds by its syllables, not only of Malayalam; before another
// script's letter, a digit, a space or a mark it joins.
TEST(CharacterTable, TheListedBreakAsTheHeaderSays) {
    const char* const lines[] = {
        "÷ 0D4E ÷ 0D15 ÷",  // Malayalam's ka
        "÷ 0D4E ÷ 0D66 ÷",  // Malayalam's zero
        "÷ 0D4E ÷ 0915 ÷",  // Devanagari's ka
        "÷ 0D4E ÷ 0E01 ÷",  // Thai's ko kai
        "÷ 0D4E × 0061 ÷",  // a Latin letter
        "÷ 0D4E × 0434 ÷",  // Cyrillic's de
        "÷ 0D4E × 0031 ÷",  // a digit
        "÷ 0D4E × 0020 ÷",  // a space
        "÷ 0D4E × 0D4D ÷",  // Malayalam's virama
        "÷ 0D4E × 0E33 ÷",  // Thai's am
    };
    for (const char* line : lines) {
        const BreakLine parsed = break_line(QString::fromUtf8(line));
        EXPECT_EQ(vozor::character_starts(text_of(parsed.code_points)),
                  in_units(parsed.code_points, parsed.starts))
            << line;
    }
}

// The probes of one code point `c` of a Grapheme_Cluster_Break value, each a
// text and where its characters begin, in code points, as Unicode's rules
// say: beside a mark (U+0308), a letter, a Devanagari letter, Thai's am, a
// control or a partner of its kind.
std::vector<BreakLine> probes(const std::string& kind, char32_t c) {
    constexpr char32_t letter = u'a';
    constexpr char32_t control = 0x0001;
    constexpr char32_t mark = 0x0308;
    // Scripts Qt 6.4 finds by their syllables.
    constexpr char32_t devanagari = 0x0915;
    constexpr char32_t thai_am = 0x0E33;  // a spacing mark by Unicode, a letter by its category
    const bool a_control = kind == "CR" || kind == "LF" || kind == "Control";
    // A character ends after a control, even before a mark; a mark joins
    // anything else.
    std::vector<BreakLine> all{{{c, mark}, a_control ? QList<int>{0, 1} : QList<int>{0}}};
    if (a_control || kind == "Other") {
        all.push_back({{letter, c, letter}, {0, 1, 2}});
    } else if (kind == "Extend" || kind == "ZWJ" || kind == "SpacingMark") {
        all.push_back({{letter, c}, {0}});
        all.push_back({{devanagari, c}, {0}});
        all.push_back({{control, c}, {0, 1}});
        all.push_back({{letter, c, thai_am}, {0}});
    } else if (kind == "Prepend") {
        all.push_back({{c, letter}, {0}});
        all.push_back({{c, devanagari}, {0}});
        all.push_back({{c, thai_am}, {0}});
        all.push_back({{c, control}, {0, 1}});
    } else if (kind == "Regional_Indicator") {
        all.push_back({{c, c, c}, {0, 2}});
        all.push_back({{0x1F600, c, c}, {0, 1}});  // after an emoji, a flag
    } else if (kind == "L") {
        all.push_back({{c, 0x1161}, {0}});  // a vowel
    } else if (kind == "V") {
        all.push_back({{0x1100, c}, {0}});  // a leading consonant
    } else if (kind == "T") {
        all.push_back({{0xAC00, c}, {0}});  // a syllable
    } else if (kind == "LV" || kind == "LVT") {
        all.push_back({{c, 0x11A8}, {0}});  // a trailing consonant
    }
    return all;
}

TEST(CharacterTable, EveryCodePointOfUnicodesPropertiesIsFollowedButTheListed) {
    const auto lines = table_lines(QStringLiteral("GraphemeBreakProperty.txt"));
    ASSERT_GT(lines.size(), 1000u);
    std::vector<std::string> kinds(0x110000, "Other");
    for (const auto& [number, line] : lines) {
        const QString range = line.section(u';', 0, 0).trimmed();
        const std::string kind = line.section(u';', 1, 1).trimmed().toStdString();
        const char32_t first = range.section(QStringLiteral(".."), 0, 0).toUInt(nullptr, 16);
        const char32_t last = range.contains(QStringLiteral(".."))
                                  ? range.section(QStringLiteral(".."), 1, 1).toUInt(nullptr, 16)
                                  : first;
        ASSERT_TRUE(last < kinds.size() && first <= last) << "line " << number;
        std::fill(kinds.begin() + first, kinds.begin() + last + 1, kind);
    }
    for (char32_t c = 0; c < 0x110000; ++c) {
        if (QChar::isSurrogate(c)) {
            continue;
        }
        const NotFollowed* known = listed(c);
        bool broken = false;
        for (const BreakLine& probe : probes(kinds[c], c)) {
            const QList<int> wanted = in_units(probe.code_points, probe.starts);
            const QList<int> found = vozor::character_starts(text_of(probe.code_points));
            broken = broken || found != wanted;
            EXPECT_TRUE(known != nullptr || found == wanted)
                << hex(probe.code_points) << " (" << kinds[c] << " " << hex({c})
                << ") wants characters at" << starts_text(wanted) << ", found at"
                << starts_text(found);
        }
        if (known != nullptr) {
            EXPECT_TRUE(broken) << hex({c}) << " (" << kinds[c]
                                << ") is followed, though listed: " << known->why;
        }
    }
}

}  // namespace
