#pragma once

// The dialog in front of each window, as the accessible interfaces read it
// (item_accessible.h). While a dialog (Accessible.Dialog) shows, the one drawn
// last is modal: what lies outside it, its popups apart, is covered. Each
// window's watch keeps the dialogs it found while the tree is unchanged
// (tree_changes.h), and tells assistive technologies once the event loop is
// back after the dialog in front comes, goes or changes: the items covered
// stop showing, those uncovered show again, and the Qt Quick Controls that
// keep Qt's interfaces leave the tree (Accessible.ignored) while covered.
// UI thread only.

class QQuickItem;

namespace vozor {

// Has the watch of the item's window check what it covers, once the event
// loop is back, if `item` reads Dialog, and each time it shows, hides,
// moves to another window or goes.
void watch_dialog(QQuickItem& item);

// Whether the dialog in front of the item's window shuts `item` off: it
// lies neither inside that dialog, nor around it, nor in the window's layer
// of popups.
bool covered(const QQuickItem& item);

}  // namespace vozor
