#pragma once

// Reads an image from the system clipboard for a pasted screenshot.

#include <QImage>

#include <memory>

namespace vozor {

class ClipboardImageSource {
public:
    virtual ~ClipboardImageSource() = default;
    // The clipboard's image; a null image when it holds none or cannot be
    // read. UI thread.
    virtual QImage read_image() = 0;
};

// The toolkit's clipboard. Needs a QGuiApplication.
std::shared_ptr<ClipboardImageSource> make_qt_clipboard_image_source();

}  // namespace vozor
