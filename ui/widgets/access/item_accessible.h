#pragma once

// The accessible interface of an item that QML declares with Accessible, as
// the screen reader reads it: its role, name, description, place, state and
// children, read anew on each question but for the children, kept while the
// tree under it is unchanged (tree_changes.h); and the actions its handlers
// offer. The factory makes it when the Accessible attached object is made,
// before QML has set its role. A text input's interface adds its text
// (text_accessible.h). UI thread only.

#include <QAccessibleObject>
#include <QList>

class QQuickItem;

namespace vozor {

class ItemAccessible : public QAccessibleObject, public QAccessibleActionInterface {
public:
    explicit ItemAccessible(QQuickItem* item);

    QQuickItem* item() const;
    // The Accessible attached object, or null.
    QObject* attached() const;

    QWindow* window() const override;
    // The nearest item above that is seen, else the window.
    QAccessibleInterface* parent() const override;
    // The nearest items below that are seen.
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* face) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    // The declared role, else the one Qt gives such an item.
    QAccessible::Role role() const override;
    QString text(QAccessible::Text kind) const override;
    // Where the item shows on the screen; empty while it does not.
    QRect rect() const override;
    // Disabled while its item is, focusable only where the keyboard reaches
    // it, not showing while a dialog covers it (modal_watch.h).
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    // The attached object's handlers, a check box's toggle and the focus;
    // none while the item is covered, and none run while it is disabled.
    QStringList actionNames() const override;
    void doAction(const QString& name) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

protected:
    // The role of an item that QML declares without one.
    virtual QAccessible::Role undeclared_role() const;

private:
    const QList<QQuickItem*>& children() const;

    mutable QList<QQuickItem*> children_;
    mutable quint64 children_read_ = 0;  // the generation they were read in
};

}  // namespace vozor
