#pragma once

// The names of the client's own folders, all in one place, each with where it lies and why it
// is named so. A name once used stays: a renamed folder would leave the user's settings, a
// running instance's lock or an update behind under the old one.

#include <string_view>

namespace vozor::platform {

// Settings and session: $XDG_CONFIG_HOME/HelpDeskVozorClient, a file per key. Named after the
// key "Software\HelpDeskVozorClient" whose values it holds (platform::Registry).
inline constexpr std::string_view kSettingsFolder = "HelpDeskVozorClient";

// Updates: $XDG_CACHE_HOME/DuduvOdavorarClient/updates, the package, its payload and the
// script. In the cache, never the shared /tmp; named as the client's other builds name their
// updates folder in the temporary directory, so that it is found by the same name everywhere.
inline constexpr std::string_view kUpdatesParentFolder = "DuduvOdavorarClient";
inline constexpr std::string_view kUpdatesFolder = "updates";

// Pasted screenshots: $XDG_RUNTIME_DIR/duduvodavorar/clipboard-images, else the same in the
// cache; short-lived, so they go where the session's files go. Named as the other builds name
// their screenshot folder in the temporary directory.
inline constexpr std::string_view kScreenshotsParentFolder = "duduvodavorar";
inline constexpr std::string_view kScreenshotsFolder = "clipboard-images";

// The single instance: "vozor-helpdesk.lock" and "vozor-helpdesk.activate" in /run/user/UID,
// else the folder ~/.cache/vozor-helpdesk. Named after the program's file, vozor-helpdesk, so
// that whoever finds them knows whose they are.
inline constexpr std::string_view kInstanceName = "vozor-helpdesk";

}  // namespace vozor::platform
