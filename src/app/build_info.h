#pragma once

// Constants of the build.

namespace vozor {

inline constexpr char kAppVersion[] = "1.1.185";
inline constexpr char kVersionDate[] = "17.02.2026 22:04";
inline constexpr char kWindowTitle[] = "Vozor Help Desk v1.1.185";

// Opened by the footer and About links; https only. The hosts are the links'
// texts.
inline constexpr char kProductSiteUrl[] = "https://vozor.example/";
inline constexpr char kProductSiteHost[] = "vozor.example";
inline constexpr char kDeveloperSiteUrl[] = "https://dev.vozor.example/";
inline constexpr char kDeveloperSiteHost[] = "dev.vozor.example";

// The About page's fixed content.
inline constexpr char kDeveloperName[] = "Vozor Software";
inline constexpr char kProductSlogan[] = "Заявки без лишних шагов";
inline constexpr char kFoundingDate[] = "03.08.2025";
inline constexpr char kFirstVersionDate[] = "24.09.2025 04:21";

}  // namespace vozor
