#pragma once

// The steps of start-up before the UI exists: the command-line switches and
// the renderer choice. UI thread, before the application object is built.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/api_client.h"
#include "core/settings.h"
#include "platform/gpu.h"

namespace vozor {

struct SwitchStep {
    enum class Kind { autostart, desktop_shortcut, server, update_server };
    Kind kind{};
    bool enabled = false;  // autostart: the choice
    std::string address;   // server, update_server: the address to store

    bool operator==(const SwitchStep&) const = default;
};

// The switches among `args` (without the program name), left to right. A
// switch name is compared lower-cased; its value is taken as given, a server
// address as https_address reads it. A switch missing its value, or given an
// address of another scheme, is ignored; other arguments are skipped.
std::vector<SwitchStep> parse_switches(const std::vector<std::string>& args);

// What applying the switches may call besides the store.
struct SwitchHooks {
    std::optional<std::filesystem::path> executable;  // nullopt: unknown
    std::function<void(bool enabled, const std::filesystem::path& executable)> set_autostart;
    std::function<void()> ensure_desktop_shortcut;  // returns when done
};

// Applies the steps in order; each settings change stores its one setting
// (with the write-back of load_settings). A new portal address also drops the
// stored session, so that no token goes to another host; the sessions dropped
// so are given back for the old portal to be told, which the first instance
// does once it runs (a second start leaves that to the running one, which
// holds the same session).
std::vector<EndedSession> apply_switches(const std::vector<SwitchStep>& steps,
                                         const SettingsStore& store, const SwitchHooks& hooks);

// The hooks of the running program: its own executable, the autostart entry
// and the desktop launcher of the core.
SwitchHooks program_switch_hooks();

// Renderer choice. In a remote session, or where no GPU renders, with no
// renderer chosen by the user Qt Quick uses its software scene graph; the
// OpenVG renderer is never kept. The choice goes to Qt itself, never into the
// environment, so that the programs the client starts see only the user's.
struct RendererEnv {
    // As Qt reads them: an empty value chooses nothing.
    std::optional<std::string> quick_backend;  // QT_QUICK_BACKEND
    std::optional<std::string> scene_device;   // QMLSCENE_DEVICE, its older name
    std::optional<std::string> rhi_backend;    // QSG_RHI_BACKEND
    bool remote_session = false;
    bool gpu_renders = true;
};
enum class RendererChoice {
    qt_default,          // nothing asked: Qt reads the user's variables
    software,            // the software scene graph
    default_adaptation,  // the RHI scene graph in place of the user's OpenVG
};
RendererChoice decide_renderer(const RendererEnv& env);

// SSH, xrdp or VNC session, from their environment variables.
bool in_remote_session();

// Reads the environment and, unless the user chose a renderer, probes for a
// GPU with `gpu` (a few file-system lookups); decides and asks Qt for it.
// Before the first Qt Quick window; the environment stays as it is.
RendererChoice choose_renderer(const platform::GpuProbe& gpu = {});

}  // namespace vozor
