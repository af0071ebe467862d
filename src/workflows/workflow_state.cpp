/*
 * Ties portal work to a window's sign-in generation and keeps a map from call kind to the
 * generation that claimed it. A claim refuses a second call of the same kind and generation, and
 * the release after the call erases the entry. Only the generation counter is atomic; the map has
 * no lock, so it is used on the UI thread alone.
 */
#include "workflows/workflow_state.h"

namespace vozor::workflows {

Epoch current_epoch(const AppContext& ctx) {
    return Epoch{ctx.window, ctx.flow, ctx.flow->generation.load()};
}

void begin_new_generation(const AppContext& ctx) {
    ctx.flow->generation.fetch_add(1);
}

bool portal_call_running(const AppContext& ctx, std::string_view kind) {
    const auto found = ctx.flow->calls_in_flight.find(kind);
    return found != ctx.flow->calls_in_flight.end() && found->second == ctx.flow->generation.load();
}

Lane lane_for_files(const std::vector<PendingAttachment>& files) {
    return files.empty() ? Lane::portal : Lane::transfer;
}

namespace detail {

// With "ticket-list" held by generation 3, a claim for 3 is refused, while one for 4 takes the
// entry over.
bool claim_portal_call(WorkflowState& flow, std::string_view kind, std::uint64_t generation) {
    auto found = flow.calls_in_flight.find(kind);
    if (found == flow.calls_in_flight.end()) {
        flow.calls_in_flight.emplace(std::string(kind), generation);
        return true;
    }
    if (found->second == generation) {
        return false;
    }
    // Left by an earlier sign-in: this one may go.
    found->second = generation;
    return true;
}

void release_portal_call(std::shared_ptr<WorkflowState> flow, std::string kind,
                         std::uint64_t generation) {
    auto release = [flow = std::move(flow), kind = std::move(kind), generation] {
        const auto found = flow->calls_in_flight.find(kind);
        // A late release by generation 3 must not erase an entry that generation 4 has taken over.
        if (found != flow->calls_in_flight.end() && found->second == generation) {
            flow->calls_in_flight.erase(found);
        }
    };
    if (on_ui_thread()) {
        release();
    } else {
        post_to_ui_thread(std::move(release));
    }
}

}  // namespace detail

QString to_qt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string to_std(const QString& text) {
    return text.toStdString();
}

}  // namespace vozor::workflows
