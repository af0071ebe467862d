#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QVariant>

namespace vozor {

// Lets a widget change one of its own properties after a user action
// without dropping the binding its holder set on it: an assignment from QML
// would remove that binding, so a later change of the holder's state would
// no longer reach the widget. UI thread only.
class BindingKeeper : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Writes `value` to the property `name` of `target` through the meta
    // object, which leaves a binding on that property in place.
    Q_INVOKABLE void write(QObject* target, const QString& name, const QVariant& value);
};

}  // namespace vozor
