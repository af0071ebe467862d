/*
 * Installs Qt's own Russian texts on the application, or leaves nothing behind when they cannot be
 * loaded or installed.
 */
#include "shell/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace vozor {

QTranslator* install_qt_translations(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                          QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        // As a child of app, the unused translator would otherwise stay until app is destroyed.
        delete translator;
        return nullptr;
    }
    return translator;
}

}  // namespace vozor
