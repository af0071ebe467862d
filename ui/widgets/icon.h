#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QQuickPaintedItem>
#include <QString>

namespace vozor {

// A one-colour vector icon of assets/icons drawn in `color`: the icon's
// shape is used as a mask, so any colour (and any alpha) can be set.
// `name` is the file name without ".svg"; an unknown name draws nothing.
// The implicit size is the icon's own size; a set width and height scale it.
// In QML: `Icon { name: "calendar"; color: "#ffffff" }`. UI thread only.
class Icon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE set_name NOTIFY name_changed)
    Q_PROPERTY(QColor color READ color WRITE set_color NOTIFY color_changed)

public:
    explicit Icon(QQuickItem* parent = nullptr);

    QString name() const { return name_; }
    void set_name(const QString& name);
    QColor color() const { return color_; }
    void set_color(const QColor& color);

    void paint(QPainter* painter) override;

signals:
    void name_changed();
    void color_changed();

private:
    QString name_;
    QColor color_{Qt::black};
};

}  // namespace vozor
