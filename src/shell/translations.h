#pragma once

// Qt's own texts (the file dialog's buttons and labels, standard buttons) in
// Russian, as the rest of the client, whatever the system's locale.

class QCoreApplication;
class QTranslator;

namespace vozor {

// Loads Qt's Russian translations into `app` and gives the translator, owned
// by `app`; null when they are not installed (Qt's texts then stay English).
// UI thread, once the application object exists.
QTranslator* install_qt_translations(QCoreApplication& app);

}  // namespace vozor
