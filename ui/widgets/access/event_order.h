#pragma once

// The order in which the accessibility events of the program's items reach
// the bridge to the screen reader. Qt 6.4's text inputs report caret moves
// on taking the keyboard before the focus change, and a screen reader then
// takes the focus silently; so the events go on in an order it announces:
//
// - the first text event (caret, selection, edit) of an input that has the
//   keyboard but has not been told focused brings its focus event first, and
//   Qt's own, coming after, is dropped;
// - the caret and the selection of an input without the keyboard are not
//   reported;
// - a caret move goes on after the edit that moved it;
// - an edit that the input's report tells (text_events.h) is not told twice;
// - the description an item is built with is no change (accessibility.h,
//   item_built);
// - an event whose interface is gone goes on as it came.
//
// UI thread only.

namespace vozor {

// Puts the order in front of the update handler installed before it (the
// platform's bridge, or a test's recorder). Once.
void install_event_order();

}  // namespace vozor
