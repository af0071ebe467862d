#pragma once

// A combo box (a Qt Quick ComboBox, the DropDown) as assistive technologies
// read it. Qt's own interface reads no value, and Qt 6.4's bridge has no
// Selection interface, through which Orca follows a combo box's choice: a
// change of it reaches no screen reader. This interface answers over the
// item's generic one (item_accessible.h), and adds:
//
// - the value: the text the box shows; the description is that text too
//   unless the holder declares one, since the description is what a screen
//   reader speaks of a combo box beside its name and role when the focus
//   comes;
// - the children: its entries, list items named by their text, the chosen
//   one selected and showing where the box shows its text;
// - a change of the choice, once the event loop is back: while the box has
//   the keyboard the chosen entry takes the focus, as an entry of an open
//   list does, so that the screen reader speaks it; then the box tells its
//   new value and description, which the screen reader no longer follows
//   then (it speaks a description only as a text, and Qt sends the object).
//
// UI thread only.

#include <QAccessibleInterface>

#include <memory>

class QQuickItem;

namespace vozor {

// An interface and how to free it (the one that made it knows its type).
using OwnedInterface = std::unique_ptr<QAccessibleInterface, void (*)(QAccessibleInterface*)>;

// The interface of `combo`, over `base`, the generic interface of its item,
// which answers what this one leaves to it.
QAccessibleInterface* combo_box_accessible(QQuickItem& combo, OwnedInterface base);

}  // namespace vozor
