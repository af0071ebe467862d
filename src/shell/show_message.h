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

}  // namespace vozor
