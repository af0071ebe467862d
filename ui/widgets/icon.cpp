#include "icon.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QQuickWindow>

namespace vozor {

namespace {

// The SVG files are read through Qt's image plugin, loaded when the first
// icon shows, so that starting the program does not load the SVG module.
QString icon_path(const QString& name) {
    return QStringLiteral(":/Vozor/Widgets/icons/%1.svg").arg(name);
}

// The icon's own size; 0 x 0 for an unknown name.
QSize natural_size(const QString& name) {
    static QHash<QString, QSize> sizes;
    auto found = sizes.find(name);
    if (found == sizes.end()) {
        QSize size;
        if (!name.isEmpty() && QFile::exists(icon_path(name))) {
            QImageReader reader(icon_path(name));
            size = reader.size();
        }
        found = sizes.insert(name, size.isValid() ? size : QSize(0, 0));
    }
    return *found;
}

// The icon drawn at `pixels`, shared by every item that shows it at that size.
QImage rendered(const QString& name, const QSize& pixels) {
    static QHash<QString, QImage> images;
    const QString key =
        QStringLiteral("%1@%2x%3").arg(name).arg(pixels.width()).arg(pixels.height());
    auto found = images.find(key);
    if (found == images.end()) {
        QImageReader reader(icon_path(name));
        reader.setScaledSize(pixels);
        QImage image = reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        found = images.insert(key, image);
    }
    return *found;
}

}  // namespace

Icon::Icon(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void Icon::set_name(const QString& name) {
    if (name == name_) {
        return;
    }
    name_ = name;
    const QSize natural = natural_size(name_);
    setImplicitSize(natural.width(), natural.height());
    update();
    emit name_changed();
}

void Icon::set_color(const QColor& color) {
    if (color == color_) {
        return;
    }
    color_ = color;
    update();
    emit color_changed();
}

void Icon::paint(QPainter* painter) {
    if (natural_size(name_).isEmpty() || width() <= 0 || height() <= 0) {
        return;
    }
    const qreal ratio = window() != nullptr ? window()->effectiveDevicePixelRatio() : 1.0;
    const QRectF area(0, 0, width(), height());
    QImage mask = rendered(name_, (area.size() * ratio).toSize());
    if (mask.isNull()) {
        return;
    }
    // The shape is the mask: every drawn pixel takes the colour, at its own coverage.
    mask.setDevicePixelRatio(ratio);
    QPainter mask_painter(&mask);
    mask_painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    mask_painter.fillRect(QRectF(QPointF(0, 0), area.size()), color_);
    mask_painter.end();
    painter->drawImage(area, mask);
}

}  // namespace vozor
