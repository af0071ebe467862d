// Reads the bytes as a text input's text before an edit, the selection and the caret, and
// either the text after it or what replaced one piece of it, and checks the edit that
// edit_between tells the screen reader: applied to the text before, it gives the text
// after; its start and its ends never lie inside a surrogate pair; told from the two texts
// alone, what it removes and what it inserts neither begin nor end with the same
// character; a replaced selection is told removed whole, with all that replaced it, and no
// more than the halves of the pairs its ends split; a piece replaced otherwise is told as
// no more than that piece (and those halves).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "widgets/access/text_change.h"
#include "widgets/access/text_offsets.h"

namespace {

void check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "text change: %s\n", what);
        std::abort();
    }
}

QString text_of(const std::uint8_t* data, std::size_t size, bool utf16) {
    const char* bytes = reinterpret_cast<const char*>(data);
    if (utf16) {
        return QString(reinterpret_cast<const QChar*>(bytes), static_cast<qsizetype>(size / 2));
    }
    return QString::fromUtf8(bytes, static_cast<qsizetype>(size));
}

// How the text after is made from the rest of the bytes.
enum class After {
    Free,       // the rest is the text after
    Selection,  // the rest replaced the selection
    Piece,      // the rest replaced the piece from the selection's start to its end
};

}  // namespace

// Byte 0: the selection's start (units); byte 1: its length; byte 2: the caret after the
// edit, 3 less than its distance from the selection's start; byte 3: the length of the text before,
// in bytes; byte 4: whether the texts are UTF-16 (high bit) and how the text after is made (low two
// bits, After); then the text before, then the rest.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) {
        return 0;
    }
    const bool utf16 = (data[4] & 0x80) != 0;
    const auto how = static_cast<After>((data[4] & 3) % 3);
    const std::size_t before_size = std::min<std::size_t>(data[3], size - 5);
    const QString before = text_of(data + 5, before_size, utf16);
    const QString rest = text_of(data + 5 + before_size, size - 5 - before_size, utf16);
    const qsizetype start = std::min<qsizetype>(data[0], before.size());
    const qsizetype end = std::min<qsizetype>(start + data[1], before.size());
    QString after = rest;
    if (how != After::Free) {
        after = before.left(start) + rest + before.mid(end);
    }
    // The caret as an input has it: inside the text after.
    const qsizetype caret = std::clamp<qsizetype>(start + data[2] - 3, 0, after.size());
    const bool selected = how != After::Piece;
    const vozor::TextChange edit =
        vozor::edit_between(before, after, selected ? start : caret, selected ? end : caret, caret);

    const qsizetype removed_end = edit.at + edit.removed.size();
    const qsizetype inserted_end = edit.at + edit.inserted.size();
    check(edit.at >= 0 && removed_end <= before.size() &&
              before.left(edit.at) + edit.inserted + before.mid(removed_end) == after,
          "the edit turns the text before into the text after");
    check(!vozor::inside_pair(before, edit.at) && !vozor::inside_pair(after, edit.at),
          "the edit starts outside a surrogate pair");
    check(!vozor::inside_pair(before, removed_end) && !vozor::inside_pair(after, inserted_end),
          "the edit ends outside a surrogate pair");
    // Whether the replaced piece's start and end split a pair of either text.
    const qsizetype end_after = start + rest.size();
    const qsizetype split_start =
        vozor::inside_pair(before, start) || vozor::inside_pair(after, start) ? 1 : 0;
    const qsizetype split_end =
        vozor::inside_pair(before, end) || vozor::inside_pair(after, end_after) ? 1 : 0;
    if (how == After::Selection && end > start) {
        check(edit.at <= start && removed_end >= end && inserted_end >= end_after,
              "a replaced selection is told removed whole, with all that replaced it");
        check(edit.at >= start - split_start && removed_end <= end + split_end,
              "a replaced selection is told with no more than the halves its ends split");
    }
    // Without a selection, the edit is the least that turns one text into the other.
    if ((!selected || end == start) && !edit.removed.isEmpty() && !edit.inserted.isEmpty()) {
        check(vozor::code_point_at(edit.removed, 0) != vozor::code_point_at(edit.inserted, 0),
              "an edit without a selection begins with a character that changed");
        check(vozor::code_point_before(edit.removed, edit.removed.size()) !=
                  vozor::code_point_before(edit.inserted, edit.inserted.size()),
              "an edit without a selection ends with a character that changed");
    }
    if (how == After::Piece) {
        check(edit.removed.size() <= end - start + split_start + split_end,
              "no more is told removed than the piece replaced");
    }
    return 0;
}
