/*
 * Works out the one replacement that turns the old text into the new: where it starts, what went
 * and what came. If the selection before the edit explains the change, that range is taken as
 * replaced; otherwise the common beginning and end are stripped, and the caret settles where a
 * pure insertion or removal among repeated letters took place. Cuts that would split a surrogate
 * pair are moved to take in the whole pair.
 */
#include "text_change.h"

#include <QStringView>

#include <algorithm>

#include "text_offsets.h"

namespace vozor {

namespace {

bool splits_pair(const QString& before, const QString& after, qsizetype at) {
    return inside_pair(before, at) || inside_pair(after, at);
}

}  // namespace

TextChange edit_between(const QString& before, const QString& after, qsizetype selection_start,
                        qsizetype selection_end, qsizetype caret) {
    const qsizetype selected = selection_end - selection_start;
    // Selecting "bc" in "abcd" and typing "b" gives "bc" replaced by "b", where stripping common
    // ends would report just "c" removed. The length test keeps head and tail from matching the
    // same letters, as they would for "aXa" turned into "a".
    if (selected > 0 && selection_end <= before.size() &&
        after.size() >= before.size() - selected &&
        QStringView(after).startsWith(QStringView(before).left(selection_start)) &&
        QStringView(after).endsWith(QStringView(before).mid(selection_end))) {
        // With the halves of the pairs its ends split, in either text.
        const qsizetype kept = before.size() - selection_end;  // after it, in both
        const qsizetype from =
            selection_start - (splits_pair(before, after, selection_start) ? 1 : 0);
        const qsizetype to =
            selection_end +
            (inside_pair(before, selection_end) || inside_pair(after, after.size() - kept) ? 1 : 0);
        return {from, before.mid(from, to - from),
                after.mid(from, after.size() - kept + (to - selection_end) - from)};
    }
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype prefix = 0;
    while (prefix < shorter && before[prefix] == after[prefix]) {
        ++prefix;
    }
    qsizetype suffix = 0;  // the common end, however far back it reaches
    while (suffix < shorter &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
        ++suffix;
    }
    // Two emoji can share their first half, so the common beginning may end inside a pair.
    if (splits_pair(before, after, prefix)) {
        --prefix;
    }
    // The end may not reach back into the beginning: "aa" to "aaa" has 2 and 2 in common but just
    // 2 letters to share, so the tail becomes 0.
    qsizetype tail = std::min(suffix, shorter - prefix);
    if (tail > 0 &&
        (inside_pair(before, before.size() - tail) || inside_pair(after, after.size() - tail))) {
        --tail;
    }
    const qsizetype removed = before.size() - prefix - tail;
    const qsizetype inserted = after.size() - prefix - tail;
    qsizetype at = prefix;
    // A piece only removed or only inserted may stand anywhere from
    // `earliest` to `prefix`.
    const qsizetype earliest = shorter - suffix;
    if ((removed == 0 || inserted == 0) && earliest <= prefix) {
        const qsizetype wanted =
            std::clamp(inserted == 0 ? caret : caret - inserted, earliest, prefix);
        // If the place wanted would cut a pair at either end of the piece, the piece stays at
        // `prefix`.
        if (!splits_pair(before, after, wanted) && !inside_pair(before, wanted + removed) &&
            !inside_pair(after, wanted + inserted)) {
            at = wanted;
        }
    }
    return {at, before.mid(at, removed), after.mid(at, inserted)};
}

}  // namespace vozor
