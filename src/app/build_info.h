#pragma once

// Constants of the build.

namespace vozor {

inline constexpr char kAppVersion[] = "1.1.185";
inline constexpr char kVersionDate[] = "17.02.2026 22:04";
inline constexpr char kWindowTitle[] = "Vozor Help Desk v1.1.185";

// Opened by the footer and About links; https only.
inline constexpr char kProductSiteUrl[] = "https://vozor.example/";
inline constexpr char kDeveloperSiteUrl[] = "https://vozor.example/developers";

}  // namespace vozor
