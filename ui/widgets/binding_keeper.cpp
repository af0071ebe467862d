/*
 * Sets a property by its name at run time; a null target is ignored.
 */
#include "binding_keeper.h"

namespace vozor {

void BindingKeeper::write(QObject* target, const QString& name, const QVariant& value) {
    if (target != nullptr) {
        target->setProperty(name.toUtf8().constData(), value);
    }
}

}  // namespace vozor
