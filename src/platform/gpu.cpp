/*
 * Decides from environment variables and device nodes whether GL drawing would reach a GPU.
 * gpu_renders asks the variables first, since a forced software renderer wins over any hardware,
 * and only then looks for a render node or the NVIDIA control node. GpuProbe supplies both roots
 * and the source of the variables.
 */
#include "platform/gpu.h"

#include <cstdlib>
#include <string_view>
#include <system_error>

#include "platform/ascii.h"

namespace vozor::platform {
namespace {

// A set `env` replaces the process environment entirely: its nullopt means unset, with no fallback
// to getenv.
std::optional<std::string> variable(const GpuProbe& probe, const char* name) {
    if (probe.env) {
        return probe.env(name);
    }
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

// Mesa's reading of a boolean variable.
bool mesa_true(const std::optional<std::string>& value) {
    if (!value) {
        return false;
    }
    const std::string v = lower_ascii(*value);
    return v == "1" || v == "true" || v == "y" || v == "yes";
}

bool software_named(const GpuProbe& probe) {
    if (mesa_true(variable(probe, "LIBGL_ALWAYS_SOFTWARE"))) {
        return true;
    }
    const auto driver = variable(probe, "GALLIUM_DRIVER");
    if (!driver) {
        return false;
    }
    const std::string name = lower_ascii(*driver);
    return name == "llvmpipe" || name == "softpipe" || name == "swr";
}

bool drawing_render_node(const GpuProbe& probe) {
    std::error_code ec;
    // A missing dri folder sets `ec`, so the loop is skipped and the answer is false.
    for (std::filesystem::directory_iterator it(probe.dev_root / "dri", ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with("renderD")) {
            continue;
        }
        std::error_code link_ec;
        const auto driver = std::filesystem::read_symlink(
            probe.sys_root / "class/drm" / name / "device/driver", link_ec);
        // The last part of the link's target names the driver: a target ending in "drivers/vgem"
        // gives "vgem", and the search goes on.
        if (link_ec || driver.filename() != "vgem") {
            return true;
        }
    }
    return false;
}

}  // namespace

bool gpu_renders(const GpuProbe& probe) {
    if (software_named(probe)) {
        return false;
    }
    std::error_code ec;
    return drawing_render_node(probe) || std::filesystem::exists(probe.dev_root / "nvidiactl", ec);
}

}  // namespace vozor::platform
