#pragma once

// The edit that turned one text into another, as a text input's report
// tells it (text_events.h). Plain text, Qt Core only.

#include <QString>

namespace vozor {

// One edit, in UTF-16 units of the texts before and after it.
struct TextChange {
    qsizetype at = 0;
    QString removed;
    QString inserted;
};

// What turned `before` into `after`: `selection_start` … `selection_end` is
// the selection `before` had, `caret` the caret in `after`. A selection that
// was replaced whole is what was removed; otherwise the least that changed,
// placed where the caret now stands when the same letters repeat ("aa" less
// one "a"). Either way the edit begins and ends outside surrogate pairs: it
// takes in the other half of a pair that a selection's end splits.
TextChange edit_between(const QString& before, const QString& after, qsizetype selection_start,
                        qsizetype selection_end, qsizetype caret);

}  // namespace vozor
