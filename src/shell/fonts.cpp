/*
 * Sets up font substitution, then the application's default font.
 */
#include "shell/fonts.h"

#include <QFont>
#include <QGuiApplication>

namespace vozor {

void install_ui_fonts() {
    // Substitutes are tried in order, so the emoji font supplies only glyphs the first one lacks.
    QFont::insertSubstitutions(
        QString::fromLatin1(kUiFontFamily),
        {QString::fromLatin1(kUiFontSubstitute), QStringLiteral("Noto Color Emoji")});
    QFont::insertSubstitution(QStringLiteral("Segoe UI Emoji"), QStringLiteral("Noto Color Emoji"));
    QFont base(QString::fromLatin1(kUiFontFamily));
    base.setPixelSize(14);
    QGuiApplication::setFont(base);
}

}  // namespace vozor
