#pragma once

namespace vozor {

// The family the UI names in every font; mapped to one installed family so
// that text lays out the same on every machine.
inline constexpr const char* kUiFontFamily = "Segoe UI";
inline constexpr const char* kUiFontSubstitute = "Noto Sans";

// Maps kUiFontFamily (and the emoji family) to the installed fonts and makes
// it the application's default. Call after the QGuiApplication exists.
void install_ui_fonts();

}  // namespace vozor
