#pragma once

// Tells what was read of the item tree for assistive technologies (a node's
// children, the dialogs of a window) when it may be out of date: an item it
// was read through gains or loses a child or goes, or its Accessible is
// made or changes its role or its ignored flag. One generation for all
// readers. UI thread only.

#include <QtGlobal>

class QQuickItem;

namespace vozor {

// Moves on with each such change of an item followed.
quint64 tree_generation();

// Follows `item` from now on; again for the same item does nothing.
void follow_tree(QQuickItem& item);

// The Accessible of `item` made, or read for the first time.
void accessible_made(QQuickItem& item);

}  // namespace vozor
