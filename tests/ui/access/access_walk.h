#pragma once

// Walks a window as a screen reader sees it: the accessible tree that the
// bridge reads, and the pointer areas that a sighted user clicks.
// UI thread only.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QQuickWindow;

namespace vozor::test {

enum class NodeState { Any, Disabled, ReadOnly };

// "role:name" of every shown node of the window's accessible tree, depth
// first, or of those that read disabled or read-only. Roles are named as the
// AT-SPI bridge names them ("push button", "password text", "label" ...), so
// the same texts serve both reads.
QStringList shown_nodes(QQuickWindow& window, NodeState state = NodeState::Any);

// The object of every node of the window's accessible tree, depth first:
// the shown ones, or all that the tree holds, shown or not.
enum class Nodes { Shown, All };
QList<QObject*> node_objects(QQuickWindow& window, Nodes which = Nodes::Shown);

// What a user without sight could not use, one line each; empty when
// nothing is wrong:
// - a shown node with no role, or a control, field, list or dialog with no
//   name;
// - a node whose disabled state is not its item's;
// - a password field that reads its text;
// - a pointer area that takes clicks and belongs to no control that can be
//   pressed (a label standing for a button), or is off while its control
//   reads enabled.
// A pointer area hidden from assistive technologies itself (Accessible.
// ignored) is not a control: a catcher of clicks around a popup, a hint's
// pointer.
QStringList access_problems(QQuickWindow& window);

}  // namespace vozor::test
