#pragma once

// The program's end: how it is told to stop, and what it does once its event loop has
// returned.

class QCoreApplication;

namespace vozor {

struct AppContext;

// SIGTERM, SIGINT and SIGHUP (a session that ends), unless ignored from the start, quit the
// event loop of `app`, so that the program ends through end_program. A display connection that
// breaks ends the process with exit() from inside the toolkit; the downloads still being written
// are removed then too. UI thread, once, with the application object.
void install_stop_handlers(QCoreApplication& app);

// After the event loop: removes the downloads still being written, gives the store what is
// queued (a sign-out, saved settings) for a bounded time, waits a while for a sign-out still
// on its way to the portal, and removes the pasted screenshots. UI thread.
void end_program(const AppContext& ctx);

}  // namespace vozor
