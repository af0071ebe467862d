#pragma once

// The files page: the portal's file list and its downloads. UI thread.

#include "shell/app_context.h"
#include "shell/mainwindow.h"

namespace vozor::workflows {

void register_files_handlers(AppContext& ctx);

// Loads the file list for the sign-in and start-up. A failed load keeps the
// rows and says nothing.
void start_files_load(const AppContext& ctx);

// The same for "Обновить": a failure also shows its reason in files_message,
// a success clears it.
void on_refresh_files(const AppContext& ctx);

// Saves the file into the Downloads folder on a worker; the saved path or the
// error text lands in files_message while the same sign-in is current.
void on_download_file(const AppContext& ctx, qint64 id, const QString& file_name);

}  // namespace vozor::workflows
