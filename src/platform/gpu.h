#pragma once

// Whether a GPU draws on this machine, judged from device nodes and the GL loader's variables
// alone: no device is opened and no GL context made. Any thread; a few file-system lookups.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace vozor::platform {

struct GpuProbe {
    std::filesystem::path dev_root = "/dev";  // dri/renderD*, nvidiactl
    std::filesystem::path sys_root = "/sys";  // class/drm/renderD*/device/driver
    // A variable's value; empty: the process environment.
    std::function<std::optional<std::string>(const char* name)> env;
};

// False where GL would be drawn by the CPU: Mesa told to render in software
// (LIBGL_ALWAYS_SOFTWARE true, or GALLIUM_DRIVER naming llvmpipe, softpipe or swr), or no
// device that draws: no DRM render node other than vgem's (which has no GPU behind it) and no
// NVIDIA control node. A render node whose driver cannot be read counts as a GPU.
bool gpu_renders(const GpuProbe& probe = {});

}  // namespace vozor::platform
