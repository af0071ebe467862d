/*
 * Adds a value and a list of entries to a combo box's generic accessible interface, which goes on
 * answering the rest. The interface finds the box's one Choices object, a QObject child of the box
 * that makes entry objects on demand and remembers the choice last told. Entries keep only their
 * index and read text and state from the box when asked. Change signals of the box lead to
 * changed(), which queues a single tell(); that compares with the remembered choice and sends the
 * focus, value and description events in this order. Until after_built reports the box complete,
 * changes are only remembered.
 */
#include "combo_accessible.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QList>
#include <QMetaMethod>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include "accessibility.h"
#include "item_facts.h"

namespace vozor {

namespace {

// The box is read by property name, with no need of its C++ class. A property it lacks reads as an
// empty text here, and as 0 or false in the helpers below.
QString shown_text(const QQuickItem& combo) {
    return combo.property("displayText").toString();
}

int entry_count(const QQuickItem& combo) {
    return combo.property("count").toInt();
}

int chosen_index(const QQuickItem& combo) {
    return combo.property("currentIndex").toInt();
}

// If the box has no textAt to call, the call fails and the text stays empty.
QString entry_text(QQuickItem& combo, int index) {
    QString text;
    QMetaObject::invokeMethod(&combo, "textAt", Q_RETURN_ARG(QString, text), Q_ARG(int, index));
    return text;
}

bool list_open(const QQuickItem& combo) {
    const auto* popup = combo.property("popup").value<QObject*>();
    return popup != nullptr && popup->property("visible").toBool();
}

// One entry of a combo box. The list draws its entries only while it is
// open, so an entry has no item of its own: this object, a child of the
// combo box, stands for it.
class Entry : public QObject {
public:
    Entry(QQuickItem& combo, int index) : QObject(&combo), index_(index) {}

    // The cast relies on the parent given in the constructor: an entry must not be moved to
    // another parent.
    QQuickItem& combo() const { return *static_cast<QQuickItem*>(parent()); }
    int index() const { return index_; }
    bool chosen() const { return chosen_index(combo()) == index_; }

private:
    const int index_;
};

class EntryAccessible : public QAccessibleObject {
public:
    explicit EntryAccessible(Entry* entry) : QAccessibleObject(entry) {}

    Entry& entry() const { return *static_cast<Entry*>(object()); }

    QWindow* window() const override { return entry().combo().window(); }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(&entry().combo());
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Name ? entry_text(entry().combo(), entry().index()) : QString();
    }
    // The chosen entry shows where the box shows its text; the others show
    // only in the open list, which has entries of its own.
    QRect rect() const override {
        const QAccessibleInterface* box = parent();
        return box != nullptr && entry().chosen() ? box->rect() : QRect();
    }
    QAccessible::State state() const override {
        const QAccessibleInterface* box = parent();
        const QAccessible::State of_box = box != nullptr ? box->state() : QAccessible::State{};
        const bool chosen = entry().chosen();
        QAccessible::State state;
        state.selectable = true;
        state.selected = chosen;
        state.focusable = true;
        // Up and Down act on it while the list is closed.
        state.focused = chosen && entry().combo().hasActiveFocus() && !list_open(entry().combo());
        // With entry 2 of four chosen in a visible box, entries 0, 1 and 3 read invisible and
        // entry 2 follows the box. Offscreen is passed on for the chosen entry only, as the others
        // have no place on the screen.
        state.invisible = !chosen || of_box.invisible;
        state.offscreen = chosen && of_box.offscreen;
        state.disabled = of_box.disabled;
        return state;
    }
};

// The entries of one combo box and what was told of its choice; a child of
// the combo box.
class Choices : public QObject {
    Q_OBJECT

public:
    // Looks for an existing child first, so that a second interface made for the same box shares
    // its entries and the choice already told. The box owns the new object and deletes it with
    // itself.
    static Choices& of(QQuickItem& combo) {
        for (QObject* child : combo.children()) {
            if (auto* choices = qobject_cast<Choices*>(child)) {
                return *choices;
            }
        }
        return *new Choices(combo);
    }

    QQuickItem& combo() const { return *static_cast<QQuickItem*>(parent()); }

    // The interface of entry `index`, made on the first question.
    QAccessibleInterface* entry(int index) {
        if (index < 0 || index >= entry_count(combo())) {
            return nullptr;
        }
        // Slots are filled with null up to the one asked for: asking first for entry 3 makes four
        // slots and one Entry, so a list position is the entry's index.
        while (entries_.size() <= index) {
            entries_.append(nullptr);
        }
        // Registering hands the interface to Qt's cache, which owns it from then on; the query
        // below finds it there by its object. It must be registered once per Entry, hence inside
        // this branch.
        if (entries_[index] == nullptr) {
            auto* entry = new Entry(combo(), index);
            entries_[index] = entry;
            QAccessible::registerAccessibleInterface(new EntryAccessible(entry));
        }
        return QAccessible::queryAccessibleInterface(entries_[index]);
    }

    // The index of the entry `face` stands for, or -1.
    int index_of(const QAccessibleInterface& face) const {
        // Empty slots are skipped, since an interface whose object is gone also gives null and
        // would match them.
        for (qsizetype i = 0; i < entries_.size(); ++i) {
            if (entries_[i] != nullptr && entries_[i] == face.object()) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

private slots:
    void changed() {
        // Entries past the end go with their interfaces.
        while (entries_.size() > entry_count(combo())) {
            // Taken from the end, so the remaining positions keep their meaning: when the count
            // falls from 5 to 3, entries 4 and 3 go.
            delete entries_.takeLast();
        }
        // The choice the box is built with is told by no change.
        if (!built_) {
            take_choice();
            return;
        }
        // One choice can change both the index and the text. The first signal queues tell() and
        // later ones find it pending, so it runs once, with both values settled.
        if (!pending_) {
            pending_ = true;
            QMetaObject::invokeMethod(this, &Choices::tell, Qt::QueuedConnection);
        }
    }

private:
    explicit Choices(QQuickItem& combo) : QObject(&combo) {
        take_choice();
        // This object is the context, so the callback does not run after it is gone. The choice is
        // taken again before built_ is set, as bindings may have changed it since the constructor
        // began.
        after_built(combo, *this, [this] {
            take_choice();
            built_ = true;
        });
        const QMetaObject* meta = combo.metaObject();
        // The signals are known only by property name, so the slot is looked up at run time too.
        // The text must match the slot's signature, or nothing is connected.
        const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("changed()"));
        for (const char* name : {"displayText", "currentIndex", "count"}) {
            const QMetaMethod notify = meta->property(meta->indexOfProperty(name)).notifySignal();
            if (notify.isValid()) {
                connect(&combo, notify, this, slot);
            }
        }
    }

    void take_choice() {
        told_text_ = shown_text(combo());
        told_index_ = chosen_index(combo());
    }

    void tell() {
        // Cleared first, so a change made while the events below are handled queues another round.
        pending_ = false;
        QQuickItem& box = combo();
        const QString text = shown_text(box);
        const int index = chosen_index(box);
        // A choice that went from 1 to 2 and back before the event loop returned tells nothing.
        if (text == told_text_ && index == told_index_) {
            return;
        }
        told_text_ = text;
        told_index_ = index;
        if (box.hasActiveFocus() && !list_open(box)) {
            // With no choice (index -1) there is no entry to focus, and only the value and
            // description are told.
            if (QAccessibleInterface* chosen = entry(index)) {
                QAccessibleEvent focus(chosen, QAccessible::Focus);
                QAccessible::updateAccessibility(&focus);
            }
        }
        QAccessibleValueChangeEvent value(&box, text);
        QAccessible::updateAccessibility(&value);
        QAccessibleEvent description(&box, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&description);
    }

    // Guarded pointers, because the entries are children of the box and may be deleted with it
    // before this list is.
    QList<QPointer<Entry>> entries_;
    QString told_text_;
    int told_index_ = -1;
    bool pending_ = false;
    bool built_ = false;
};

class ComboAccessible : public QAccessibleInterface {
public:
    ComboAccessible(QQuickItem& combo, OwnedInterface base)
        : base_(std::move(base)), choices_(&Choices::of(combo)) {}

    // The guarded pointer turns null when the box goes. Methods here that use choices_ check this
    // first.
    bool isValid() const override { return base_->isValid() && choices_ != nullptr; }
    QObject* object() const override { return base_->object(); }
    QWindow* window() const override { return base_->window(); }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
        QAccessible::Relation match) const override {
        return base_->relations(match);
    }
    QAccessibleInterface* focusChild() const override { return base_->focusChild(); }
    QAccessibleInterface* childAt(int x, int y) const override { return base_->childAt(x, y); }
    QAccessibleInterface* parent() const override { return base_->parent(); }

    // The item's own children, then the entries.
    int childCount() const override {
        // With 2 children of its own and 4 entries the box has 6 children: child(3) is entry 1,
        // and indexOfChild gives 3 for it. The three methods must keep this same order.
        return base_->childCount() + (isValid() ? entry_count(choices_->combo()) : 0);
    }
    QAccessibleInterface* child(int index) const override {
        const int own = base_->childCount();
        if (index < own) {
            return base_->child(index);
        }
        return isValid() ? choices_->entry(index - own) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* face) const override {
        if (face == nullptr || !isValid()) {
            return -1;
        }
        const int entry = choices_->index_of(*face);
        return entry >= 0 ? base_->childCount() + entry : base_->indexOfChild(face);
    }

    QString text(QAccessible::Text kind) const override {
        if (!isValid()) {
            return {};
        }
        if (kind == QAccessible::Value) {
            return shown_text(choices_->combo());
        }
        const QString text = base_->text(kind);
        return kind == QAccessible::Description && text.isEmpty() ? shown_text(choices_->combo())
                                                                  : text;
    }
    void setText(QAccessible::Text kind, const QString& text) override {
        base_->setText(kind, text);
    }
    QRect rect() const override { return base_->rect(); }
    QAccessible::Role role() const override { return base_->role(); }
    QAccessible::State state() const override { return base_->state(); }
    // Actions are run by the base interface, whose own pointer is returned, so base_ must live as
    // long as this object.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return base_->interface_cast(type);
    }

private:
    OwnedInterface base_;
    QPointer<Choices> choices_;
};

}  // namespace

// The caller receives a new object and owns it.
QAccessibleInterface* combo_box_accessible(QQuickItem& combo, OwnedInterface base) {
    return new ComboAccessible(combo, std::move(base));
}

}  // namespace vozor

#include "combo_accessible.moc"
