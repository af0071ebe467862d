#include "icon.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QSvgRenderer>
#include <memory>

namespace vozor {

namespace {

// One parsed renderer per icon, shared by every item that shows it.
QSvgRenderer* renderer_for(const QString& name) {
    static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    auto found = renderers.find(name);
    if (found == renderers.end()) {
        const QString path = QStringLiteral(":/Vozor/Widgets/icons/%1.svg").arg(name);
        std::shared_ptr<QSvgRenderer> renderer;
        if (QFile::exists(path)) {
            renderer = std::make_shared<QSvgRenderer>(path);
        }
        found =
            renderers.insert(name, renderer != nullptr && renderer->isValid() ? renderer : nullptr);
    }
    return found->get();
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
    const QSvgRenderer* renderer = renderer_for(name_);
    const QSizeF natural = renderer != nullptr ? renderer->viewBoxF().size() : QSizeF(0, 0);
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
    QSvgRenderer* renderer = renderer_for(name_);
    if (renderer == nullptr || width() <= 0 || height() <= 0) {
        return;
    }
    const qreal ratio = window() != nullptr ? window()->effectiveDevicePixelRatio() : 1.0;
    const QRectF area(0, 0, width(), height());
    QImage mask((area.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    mask.setDevicePixelRatio(ratio);
    mask.fill(Qt::transparent);
    QPainter mask_painter(&mask);
    mask_painter.setRenderHint(QPainter::Antialiasing);
    renderer->render(&mask_painter, area);
    mask_painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    mask_painter.fillRect(area, color_);
    mask_painter.end();
    painter->drawImage(area, mask);
}

}  // namespace vozor
