#pragma once

// What the screen-reader layer asks of an item and the objects QML attaches
// to it: its kind, its state of construction, its Accessible and its
// handlers. Plain questions, no state of their own. UI thread only.

class QObject;
class QQuickItem;

namespace vozor {

// The Accessible attached object that QML made for `item`, or null.
QObject* accessible_attached(const QObject& item);

// Whether the attached object's boolean property `name` is set.
bool attached_flag(const QObject* attached, const char* name);

// Whether QML may still be making `item`: it is not complete, or its engine
// is making something asynchronously, which completes its items and only
// then, a piece at a time, runs their completion handlers.
bool being_made(const QQuickItem& item);

// Whether a signal of `object` ("name(args)") has a receiver, a QML handler
// included.
bool signal_connected(const QObject& object, const char* signature);

// Whether `item` is a TextInput or a TextEdit.
bool is_text_input(const QQuickItem& item);

// Whether `input` is a TextInput in a password mode: its text and its
// selection are never told.
bool is_secret_input(const QQuickItem& input);

// Whether `item` is a Qt Quick ComboBox.
bool is_combo_box(const QQuickItem& item);

// A Qt Quick Control that keeps Qt's interface: any but a button, a menu
// entry or a combo box.
bool qt_control(const QQuickItem& item);

}  // namespace vozor
