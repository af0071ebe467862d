/*
 * Hands build constants to QML as read-only text: the getters convert them from UTF-8 on each
 * read, and the object keeps no state of its own.
 */
#pragma once

// The About page's fixed texts from the build constants, for QML as the
// singleton AboutInfo.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include "app/build_info.h"

namespace vozor {

class AboutInfo : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString developer_name READ developer_name CONSTANT)
    Q_PROPERTY(QString slogan READ slogan CONSTANT)
    Q_PROPERTY(QString founding_date READ founding_date CONSTANT)
    Q_PROPERTY(QString first_version_date READ first_version_date CONSTANT)
    Q_PROPERTY(QString developer_site READ developer_site CONSTANT)
    Q_PROPERTY(QString product_site READ product_site CONSTANT)

public:
    using QObject::QObject;

    // The getters are static and still serve as the READ side of the properties, so C++ can call
    // them without an instance. The properties have no change signal, so these values must stay
    // fixed while the program runs.
    static QString developer_name() { return QString::fromUtf8(kDeveloperName); }
    static QString slogan() { return QString::fromUtf8(kProductSlogan); }
    static QString founding_date() { return QString::fromUtf8(kFoundingDate); }
    static QString first_version_date() { return QString::fromUtf8(kFirstVersionDate); }
    static QString developer_site() { return QString::fromUtf8(kDeveloperSiteHost); }
    static QString product_site() { return QString::fromUtf8(kProductSiteHost); }
};

}  // namespace vozor
