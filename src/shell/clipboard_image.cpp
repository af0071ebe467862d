/*
 * Serves a pasted screenshot from the system clipboard, read afresh on each call with no state
 * kept between calls.
 */
#include "shell/clipboard_image.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace vozor {
namespace {

class QtClipboardImage final : public ClipboardImageSource {
public:
    QImage read_image() override {
        QClipboard* clipboard = QGuiApplication::clipboard();
        // A missing clipboard leaves the data null, so it ends in the same null image.
        const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
        if (data == nullptr || !data->hasImage()) {
            return {};
        }
        return clipboard->image();
    }
};

}  // namespace

std::shared_ptr<ClipboardImageSource> make_qt_clipboard_image_source() {
    return std::make_shared<QtClipboardImage>();
}

}  // namespace vozor
