#include "text_events.h"

#include <QAccessible>
#include <QObject>
#include <QQuickItem>
#include <QScopeGuard>
#include <QString>

#include "accessibility.h"
#include "item_facts.h"
#include "text_change.h"
#include "text_input.h"
#include "text_offsets.h"

namespace vozor {

namespace {

int telling_depth = 0;  // edits being told from here, one inside another

int int_property(const QQuickItem& input, const char* name) {
    return input.property(name).toInt();
}

// Follows one text input: what it last told of its text and selection.
class TextEditReport : public QObject, public QAccessible::ActivationObserver {
    Q_OBJECT

public:
    explicit TextEditReport(QQuickItem& input)
        : QObject(&input), input_(input), reader_on_(QAccessible::isActive()) {
        take_state();
        after_built(input, *this, [this] {
            take_state();
            built_ = true;
        });
        connect(&input, SIGNAL(textChanged()), this, SLOT(report()));
        connect(&input, SIGNAL(selectionStartChanged()), this, SLOT(report()));
        connect(&input, SIGNAL(selectionEndChanged()), this, SLOT(report()));
        QAccessible::installActivationObserver(this);
    }
    ~TextEditReport() override { QAccessible::removeActivationObserver(this); }

    // Qt tells the observers each time the bridge to a screen reader comes
    // on or goes off; one that comes on starts from what the input holds.
    void accessibilityActiveChanged(bool active) override {
        reader_on_ = active;
        if (active) {
            take_state();
        }
    }

public slots:
    // Reads the input and tells what differs from what was told: the text
    // first, measured against the selection it had, then the selection.
    // While the input is being built, what it holds is taken as it is.
    void report() {
        if (!reader_on_) {
            return;
        }
        if (!built_) {
            take_state();
            return;
        }
        const QString now = current_text(input_);
        const int caret = int_property(input_, "cursorPosition");
        const bool text_changed = now != seen_;
        TextChange edit;
        if (text_changed) {
            edit = edit_between(seen_, now, selection_.start, selection_.end, caret);
        }
        const TextSelection selection = current_selection(input_);
        const bool selection_changed =
            selection != selection_ && (selection.any() || selection_.any());
        // Kept before the events go, in case they come back here.
        seen_ = now;
        selection_ = selection;
        if (is_secret_input(input_) || (!text_changed && !selection_changed)) {
            return;
        }
        const CharOffsets offsets(now);
        const int caret_chars = offsets.to_chars(caret);
        if (text_changed) {
            tell(edit, offsets.to_chars(static_cast<int>(edit.at)), caret_chars);
        }
        if (selection_changed) {
            QAccessibleTextSelectionEvent event(&input_, offsets.to_chars(selection.start),
                                                offsets.to_chars(selection.end));
            event.setCursorPosition(caret_chars);
            QAccessible::updateAccessibility(&event);
        }
    }

private:
    void take_state() {
        seen_ = current_text(input_);
        selection_ = current_selection(input_);
    }

    void tell(const TextChange& edit, int at, int caret) {
        ++telling_depth;
        const auto told = qScopeGuard([] { --telling_depth; });
        if (edit.removed.isEmpty()) {
            QAccessibleTextInsertEvent event(&input_, at, edit.inserted);
            event.setCursorPosition(caret);
            QAccessible::updateAccessibility(&event);
        } else if (edit.inserted.isEmpty()) {
            QAccessibleTextRemoveEvent event(&input_, at, edit.removed);
            event.setCursorPosition(caret);
            QAccessible::updateAccessibility(&event);
        } else {
            QAccessibleTextUpdateEvent event(&input_, at, edit.removed, edit.inserted);
            event.setCursorPosition(caret);
            QAccessible::updateAccessibility(&event);
        }
    }

    QQuickItem& input_;
    QString seen_;
    TextSelection selection_;  // the last told one, in units of seen_
    bool built_ = false;
    bool reader_on_;  // as the observers were last told
};

TextEditReport* report_of(const QQuickItem& input) {
    return input.findChild<TextEditReport*>(QString(), Qt::FindDirectChildrenOnly);
}

}  // namespace

void watch_text_edits(QQuickItem& input) {
    if (report_of(input) == nullptr) {
        new TextEditReport(input);
    }
}

void report_text_edits(QQuickItem& input) {
    if (TextEditReport* report = report_of(input)) {
        report->report();
    }
}

bool should_drop_edit_event(const QQuickItem& input) {
    return telling_depth == 0 && report_of(input) != nullptr;
}

}  // namespace vozor

#include "text_events.moc"
