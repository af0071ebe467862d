#pragma once

// The bookkeeping that ties every piece of portal work to the sign-in that
// started it, and the small helpers that all workflows share.
//
// A sign-in generation counts sign-ins and sign-outs of one window. A starter
// captures it with the window handle (an Epoch); the completion applies its
// result only while the window exists and the generation is unchanged, so a
// result that lands after a sign-out, or that belongs to an earlier sign-in,
// is dropped. The counter is atomic so that a worker may compare it before it
// stores into the shared state.

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/state.h"
#include "shell/app_context.h"
#include "shell/mainwindow.h"
#include "shell/show_message.h"

namespace vozor::workflows {

using Generation = std::shared_ptr<std::atomic<std::uint64_t>>;

// Lives as a child of the window, so it goes with it. UI thread, except
// `generation`, which workers may read.
class WorkflowState final : public QObject {
    Q_OBJECT

public:
    explicit WorkflowState(QObject* parent) : QObject(parent) {}

    Generation generation = std::make_shared<std::atomic<std::uint64_t>>(0);
    bool login_running = false;   // a login request is under way
    bool logout_running = false;  // a sign-out is under way
};

// Created on first use. UI thread.
WorkflowState& workflow_state(MainWindow& window);

// The window and the sign-in generation a piece of work belongs to.
struct Epoch {
    QPointer<MainWindow> window;
    Generation counter;
    std::uint64_t generation = 0;

    // Any thread.
    bool current() const { return counter && counter->load() == generation; }
};

Epoch current_epoch(MainWindow& window);

// Starts a new generation: every earlier Epoch of the window stops being
// current. UI thread.
void begin_new_generation(MainWindow& window);

// Posts `apply(window)` to the UI thread; it runs only while the window exists
// and `epoch` is still current. Any thread.
template <typename F>
void post_result(Epoch epoch, F&& apply) {
    QPointer<MainWindow> window = epoch.window;
    post_to_ui(std::move(window),
               [epoch = std::move(epoch), apply = std::forward<F>(apply)](MainWindow& w) mutable {
                   if (epoch.current()) {
                       apply(w);
                   }
               });
}

// Runs `f(AppState&)` under the state's lock.
template <typename F>
decltype(auto) with_state(const AppContext& ctx, F&& f) {
    std::lock_guard lock(ctx.state->mutex);
    return std::forward<F>(f)(ctx.state->value);
}

QString to_qt(std::string_view text);
std::string to_std(const QString& text);

}  // namespace vozor::workflows
