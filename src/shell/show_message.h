#pragma once

// The one-button message dialog, shared by the core's handlers and the
// workflows. UI thread only.

#include <QString>

#include "core/locked.h"

namespace vozor {

class MainWindow;
struct AppContext;
struct ConfirmState;

// Shows a one-button message ("OK" unless `button` says otherwise); its
// pending action becomes a plain notice, so whatever question was open is
// dropped. While the dialog is held (ConfirmState::held) the message waits
// instead and shows once it closes.
void show_message(MainWindow& window, Locked<ConfirmState>& confirm, const QString& title,
                  const QString& text, const QString& button = QStringLiteral("OK"));
void show_message(const AppContext& ctx, const QString& title, const QString& text,
                  const QString& button = QStringLiteral("OK"));

// Shows a one-button report that holds the dialog until the user closes it: at once when
// no dialog shows, else once the dialog closes (ConfirmState::waiting_report), so that what
// shows now is read first.
void show_report(MainWindow& window, Locked<ConfirmState>& confirm, const QString& title,
                 const QString& text);

}  // namespace vozor
