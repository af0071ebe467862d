#pragma once

// The accessible interfaces of the program's items, as the screen reader
// reads them. Qt Quick 6.4 reports every item as enabled and hands a
// password input's text to the accessibility bridge; these interfaces report
// the item's real state instead. Every item that QML declares with
// Accessible gets one (item_accessible.h), read anew on each question (role,
// name, state; its children are kept while the tree under it is unchanged),
// except the Qt Quick Controls other than buttons, menu entries and combo
// boxes, which keep Qt's interfaces; a text input adds its text
// (text_accessible.h), a combo box its choice (combo_accessible.h); the
// events go to the bridge in an order a screen reader announces
// (event_order.h):
//
// - it reads disabled while its item is, focusable only where the keyboard
//   reaches it, and runs no action while disabled;
// - a text input (TextInput, TextEdit) reads read-only or editable, and its
//   text as its value and through the text interface (offsets and counts in
//   characters, as AT-SPI counts them; a character's box as it is drawn),
//   except a TextInput in a password mode: a password text with its name,
//   no value and no text;
// - while a dialog (Accessible.Dialog) shows, the one drawn last is modal:
//   what lies outside it (the page, the header, the footer) reads not
//   showing and offers and runs no action, and the Controls there that keep
//   Qt's interfaces leave the tree; the popups it opens stay. The items
//   covered and uncovered are told so (hidden, shown) once the event loop
//   is back after the dialog comes, goes or changes (modal_watch.h).
//
// The screen-reader layer (this folder, built into Vozor.Widgets), one unit
// a line; those marked pure are plain text, Qt Core only, and read no item:
//
//   accessibility.h     the factory, installed at start-up; when an item
//                       is built (after_built, item_built)
//   item_facts.h        what is asked of an item: its kind, whether QML
//                       is still making it, its Accessible, its handlers
//   item_accessible.h   the interface of an item QML declares Accessible
//   text_accessible.h   ... of a text input: its text interface
//   combo_accessible.h  ... of a combo box: its value, entries and choice
//   modal_watch.h       the dialog in front of each window, what it covers
//   tree_changes.h      when what was read of the item tree is out of date
//   event_order.h       the order the events reach the bridge in
//   text_events.h       what a text input's edits and selections tell
//   text_input.h        what is read of a TextInput or TextEdit
//   text_geometry.h     where a text input lays out and draws its text
//   text_pieces.h       pure: characters, words, lines … of a text, asked
//                       in units or, as the text interface asks, characters
//   text_offsets.h      pure: UTF-16 offsets against characters
//   text_change.h       pure: the edit that turned one text into another

#include <QObject>

#include <functional>

class QQuickItem;

namespace vozor {

// Installs the factory, once. Call before the first QML item is made (at
// start-up, in each test set-up). UI thread only.
void install_accessibility();

// Runs `settle` once `item` is built: the event loop is back after QML has
// completed it and it stands in a window; while QML is still making it (an
// asynchronous Loader's, a piece at a time: item_facts.h, being_made), at
// the first frame its window draws once it is made. By then what builds it
// (bindings, handlers of its completion) has set what it is built with,
// which no user made: the text, the choice and the description an item is
// built with are taken silently up to this moment. Not after `context` or
// `item` is gone.
void after_built(QQuickItem& item, QObject& context, std::function<void()> settle);

// Whether `item` is built, as after_built tells it. Followed from the first
// question (the factory asks as QML makes the item's Accessible): an item
// first asked of once complete is built at the next turn of the event loop.
bool item_built(QQuickItem& item);

}  // namespace vozor
