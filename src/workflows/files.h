#pragma once

// The files page: the portal's file list and its downloads. UI thread.

#include "shell/app_context.h"
#include "shell/mainwindow.h"

namespace vozor::workflows {

void register_files_handlers(AppContext& ctx);

void start_files_load(const AppContext& ctx);

}  // namespace vozor::workflows
