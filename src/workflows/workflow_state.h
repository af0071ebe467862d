#pragma once

// The bookkeeping that ties every piece of portal work to the sign-in that
// started it, and the small helpers that all workflows share.
//
// The sign-in generation (AppContext::flow) counts sign-ins and sign-outs of
// one window. A starter captures it with the window handle (an Epoch); the
// completion applies its result only while the window exists and the
// generation is unchanged, so a result that lands after a sign-out, or that
// belongs to an earlier sign-in, is dropped. The counter is atomic so that a
// worker may compare it before it stores into the shared state.

#include <QPointer>
#include <QString>

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/state.h"
#include "shell/app_context.h"
#include "shell/mainwindow.h"
#include "shell/show_message.h"

namespace vozor::workflows {

// The window and the sign-in generation a piece of work belongs to.
struct Epoch {
    QPointer<MainWindow> window;
    std::shared_ptr<WorkflowState> flow;
    std::uint64_t generation = 0;

    // Any thread.
    bool current() const { return flow && flow->generation.load() == generation; }
};

Epoch current_epoch(const AppContext& ctx);

// Starts a new generation: every earlier Epoch of the window stops being
// current. UI thread.
void begin_new_generation(const AppContext& ctx);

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

// A portal call of one kind ("ticket-list", "create-ticket", ...): at most one
// of a kind runs per sign-in. Starts `call(ApiClient&)` on a worker unless a
// call of that kind started by this sign-in is still under way, and returns
// whether it started. Its result goes to `apply(window, result)` on the UI
// thread while the window exists and the sign-in is current. The kind counts
// as under way until the worker is done, whatever way it ends (a throwing
// call or a gone window included). A call that moves file bodies runs in the
// transfer lane. UI thread.
template <typename Call, typename Apply>
bool run_portal_call(const AppContext& ctx, std::string_view kind, Call call, Apply apply,
                     Lane lane = Lane::portal);

// The same without a kind: loads that may overlap. Starts `call` on a worker
// and hands its result to `apply` while the window exists and the sign-in is
// current. UI thread.
template <typename Call, typename Apply>
void run_portal_load(const AppContext& ctx, Call call, Apply apply, Lane lane = Lane::portal);

// The value of a result, or nothing for a failure.
template <typename T, typename E>
std::optional<T> value_of(std::expected<T, E>&& result) {
    if (!result) {
        return std::nullopt;
    }
    return std::move(*result);
}

// True while a call of `kind` of the current sign-in is under way. UI thread.
bool portal_call_running(const AppContext& ctx, std::string_view kind);

// The lane of a call that sends `files` after it: the transfer lane when
// there are any.
Lane lane_for_files(const std::vector<PendingAttachment>& files);

QString to_qt(std::string_view text);
std::string to_std(const QString& text);

namespace detail {
// Marks `kind` under way for `generation`; false when it already is. UI thread.
bool claim_portal_call(WorkflowState& flow, std::string_view kind, std::uint64_t generation);
// Any thread: the release runs on the UI thread.
void release_portal_call(std::shared_ptr<WorkflowState> flow, std::string kind,
                         std::uint64_t generation);

// Releases the claim when the worker's task ends, however it ends.
struct PortalCallClaim {
    std::shared_ptr<WorkflowState> flow;
    std::string kind;
    std::uint64_t generation = 0;
    PortalCallClaim(std::shared_ptr<WorkflowState> f, std::string k, std::uint64_t g)
        : flow(std::move(f)), kind(std::move(k)), generation(g) {}
    PortalCallClaim(PortalCallClaim&& other) noexcept
        : flow(std::move(other.flow)), kind(std::move(other.kind)), generation(other.generation) {}
    PortalCallClaim(const PortalCallClaim&) = delete;
    PortalCallClaim& operator=(const PortalCallClaim&) = delete;
    PortalCallClaim& operator=(PortalCallClaim&&) = delete;
    ~PortalCallClaim() {
        if (flow) {
            release_portal_call(std::move(flow), std::move(kind), generation);
        }
    }
};
}  // namespace detail

template <typename Call, typename Apply>
bool run_portal_call(const AppContext& ctx, std::string_view kind, Call call, Apply apply,
                     Lane lane) {
    MainWindow* window = window_on_ui_thread(ctx.window);
    if (!window) {
        return false;
    }
    Epoch epoch = current_epoch(ctx);
    const std::uint64_t generation = epoch.generation;
    if (!detail::claim_portal_call(*ctx.flow, kind, generation)) {
        return false;
    }
    detail::PortalCallClaim claim(ctx.flow, std::string(kind), generation);
    start_worker(lane, [api = ctx.api, epoch = std::move(epoch), call = std::move(call),
                        apply = std::move(apply), claim = std::move(claim)]() mutable {
        auto result = call(*api);
        // The claim goes back before the result is applied, so `apply` may
        // start the next call of the same kind.
        post_result(std::move(epoch), [claim = std::move(claim), apply = std::move(apply),
                                       result = std::move(result)](MainWindow& w) mutable {
            { auto released = std::move(claim); }
            apply(w, std::move(result));
        });
    });
    return true;
}

template <typename Call, typename Apply>
void run_portal_load(const AppContext& ctx, Call call, Apply apply, Lane lane) {
    if (!window_on_ui_thread(ctx.window)) {
        return;
    }
    start_worker(lane, [api = ctx.api, epoch = current_epoch(ctx), call = std::move(call),
                        apply = std::move(apply)]() mutable {
        auto result = call(*api);
        post_result(std::move(epoch), [apply = std::move(apply), result = std::move(result)](
                                          MainWindow& w) mutable { apply(w, std::move(result)); });
    });
}

}  // namespace vozor::workflows
