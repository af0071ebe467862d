#pragma once

// The wall clock of the workflows: the context's injected one, else the
// system's.

#include <chrono>

#include "shell/app_context.h"

namespace vozor::workflows {

inline std::chrono::system_clock::time_point wall_clock_now(const AppContext& ctx) {
    if (ctx.hooks && ctx.hooks->clock) {
        return ctx.hooks->clock();
    }
    return std::chrono::system_clock::now();
}

}  // namespace vozor::workflows
