#pragma once

// Installs the portal workflows as the window's callback handlers. Run once on
// the UI thread by the wiring, after it has installed its defaults; the
// handlers installed here replace those defaults.

namespace vozor {

struct AppContext;

void register_workflow_handlers(AppContext& ctx);

}  // namespace vozor
