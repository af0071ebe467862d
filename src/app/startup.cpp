/*
 * Applies the command-line switches to the stored settings and chooses how Qt Quick draws.
 * parse_switches turns the arguments into ordered steps, and apply_switches carries them out
 * against the store, returning the sessions that a changed server address ended. Separately,
 * choose_renderer collects the environment, lets decide_renderer choose from it and passes the
 * choice to Qt. It must run before the first QQuickWindow exists, because Qt takes the graphics
 * API only until then.
 */
#include "app/startup.h"

#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QString>

#include <cstdlib>
#include <utility>

#include "core/server_address.h"
#include "core/shell_integration.h"
#include "core/text.h"
#include "platform/ascii.h"
#include "platform/gpu.h"

namespace vozor {
namespace {

std::optional<std::string> env_value(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        // Unset stays distinct from empty here; chosen() later treats both as no choice.
        return std::nullopt;
    }
    return std::string(value);
}

using platform::ascii_iequals;

// A variable that Qt reads as a choice: set and not empty.
bool chosen(const std::optional<std::string>& value) {
    return value.has_value() && !value->empty();
}

// The scene graph the user named; Qt reads the older variable first.
const std::optional<std::string>& user_backend(const RendererEnv& env) {
    // The reference points into env, which must outlive it. With neither variable chosen it is
    // quick_backend, perhaps unset, so callers test the result with chosen().
    return chosen(env.scene_device) ? env.scene_device : env.quick_backend;
}

}  // namespace

// Switch names match in any letter case, and unknown arguments are skipped. {"-AutoStart", "ON",
// "-createlnk"} gives two steps: autostart enabled, then the shortcut. A switch that needs a value
// but comes last gives no step.
std::vector<SwitchStep> parse_switches(const std::vector<std::string>& args) {
    std::vector<SwitchStep> steps;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string name = text::to_lower(args[i]);
        const bool has_value = i + 1 < args.size();
        if (name == "-autostart") {
            if (has_value) {
                // Any value other than "on", in whatever letter case, means off.
                steps.push_back(
                    {SwitchStep::Kind::autostart, ascii_iequals(args[i + 1], "on"), {}});
                ++i;
            }
        } else if (name == "-createlnk") {
            steps.push_back({SwitchStep::Kind::desktop_shortcut, false, {}});
        } else if (name == "-server" || name == "-updateserver") {
            if (has_value) {
                const auto kind =
                    name == "-server" ? SwitchStep::Kind::server : SwitchStep::Kind::update_server;
                // A value that names another scheme stores nothing.
                if (std::optional<std::string> address = https_address(args[i + 1])) {
                    steps.push_back({kind, false, std::move(*address)});
                }
                // The value is consumed even when its address was refused, so it is not read as a
                // switch name in the next round.
                ++i;
            }
        }
    }
    return steps;
}

std::vector<EndedSession> apply_switches(const std::vector<SwitchStep>& steps,
                                         const SettingsStore& store, const SwitchHooks& hooks) {
    std::vector<EndedSession> ended;
    // Each step stores only its own setting: what another process stored meanwhile stays.
    for (const SwitchStep& step : steps) {
        switch (step.kind) {
            case SwitchStep::Kind::autostart:
                if (hooks.executable && hooks.set_autostart) {
                    hooks.set_autostart(step.enabled, *hooks.executable);
                }
                // Stored even when the hooks could not act, so the setting records the user's wish
                // either way.
                change_settings(store, [&](AppSettings& s) { s.autostart_enabled = step.enabled; });
                break;
            case SwitchStep::Kind::desktop_shortcut:
                if (hooks.ensure_desktop_shortcut) {
                    hooks.ensure_desktop_shortcut();
                }
                break;
            case SwitchStep::Kind::server: {
                std::string old_address;
                change_settings(store, [&](AppSettings& s) {
                    // The old address is taken inside the change itself, so it is the one this
                    // change replaces, not one read earlier.
                    old_address = std::exchange(s.base_url, step.address);
                });
                // Giving the address already stored again leaves the user signed in.
                if (old_address != step.address) {
                    // The stored tokens belong to the old portal, which is to be told.
                    const AuthSession session = load_session(store);
                    // Without a refresh token there is nothing to hand back for revoking, but the
                    // store is signed out all the same. A missing access token becomes an empty
                    // string.
                    if (session.refresh_token) {
                        ended.push_back(
                            {old_address,
                             {session.access_token.value_or(std::string{}), *session.refresh_token},
                             true});
                    }
                    // Must follow load_session above, which still needs the stored tokens.
                    store_signed_out_session(store);
                }
                break;
            }
            case SwitchStep::Kind::update_server:
                change_settings(store, [&](AppSettings& s) { s.update_base_url = step.address; });
                break;
        }
    }
    return ended;
}

SwitchHooks program_switch_hooks() {
    SwitchHooks hooks;
    hooks.executable = current_executable();
    hooks.set_autostart = [](bool enabled, const std::filesystem::path& executable) {
        set_autostart(enabled, executable);
    };
    hooks.ensure_desktop_shortcut = [] { ensure_desktop_shortcut(); };
    return hooks;
}

// Precedence: a scene graph named by the user, then a named RHI backend, then the software
// renderer for a remote session or a GPU that does not render. With QSG_RHI_BACKEND set to
// "vulkan" over SSH the result is qt_default; with no variable set it is software.
RendererChoice decide_renderer(const RendererEnv& env) {
    const std::optional<std::string>& backend = user_backend(env);
    if (chosen(backend)) {
        // Qt reads the variable itself, so any other name is left to it.
        return ascii_iequals(*backend, "openvg") ? RendererChoice::default_adaptation
                                                 : RendererChoice::qt_default;
    }
    if (!chosen(env.rhi_backend) && (env.remote_session || !env.gpu_renders)) {
        return RendererChoice::software;
    }
    return RendererChoice::qt_default;
}

bool in_remote_session() {
    for (const char* name : {"SSH_CONNECTION", "SSH_CLIENT", "SSH_TTY", "XRDP_SESSION",
                             "XRDP_SOCKET_PATH", "VNCDESKTOP"}) {
        const char* value = std::getenv(name);
        // A variable that is set but empty does not mark the session as remote.
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

RendererChoice choose_renderer(const platform::GpuProbe& gpu) {
    RendererEnv env;
    env.quick_backend = env_value("QT_QUICK_BACKEND");
    env.scene_device = env_value("QMLSCENE_DEVICE");
    env.rhi_backend = env_value("QSG_RHI_BACKEND");
    for (std::optional<std::string>* value : {&env.quick_backend, &env.scene_device}) {
        if (*value && !text::is_valid_utf8(**value)) {
            // A value that is not UTF-8 counts as unset, so an unreadable QMLSCENE_DEVICE lets
            // QT_QUICK_BACKEND decide.
            value->reset();
        }
    }
    env.remote_session = in_remote_session();
    // The GPU is probed only when the answer can matter: in the other cases decide_renderer
    // returns without reading gpu_renders. A change to its precedence must be matched here.
    if (!env.remote_session && !chosen(user_backend(env)) && !chosen(env.rhi_backend)) {
        env.gpu_renders = platform::gpu_renders(gpu);
    }
    const RendererChoice choice = decide_renderer(env);
    switch (choice) {
        case RendererChoice::qt_default:
            break;
        case RendererChoice::software:
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
            break;
        case RendererChoice::default_adaptation:
            // Qt's name of its default scene graph; QSG_RHI_BACKEND still picks the API.
            QQuickWindow::setSceneGraphBackend(QStringLiteral("rhi"));
            break;
    }
    return choice;
}

}  // namespace vozor
