#pragma once

// The file dialog behind the "Добавить файл" buttons. It answers later, from
// the event loop, never from inside choose(): a dialog run inside a click
// handler would spin a nested loop under the page that raised the click.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vozor {

class FileChooser {
public:
    // Native paths (the file system's bytes) in the dialog's order; empty when
    // the user cancelled.
    using Answer = std::function<void(std::vector<std::string> paths)>;

    virtual ~FileChooser() = default;
    // `several` lets the user pick more than one file. UI thread.
    virtual void choose(bool several, Answer answer) = 0;
};

// The toolkit's dialog: no title, filters, start folder or owner. While one is
// open a second request is answered with nothing. Needs a QApplication.
std::shared_ptr<FileChooser> make_qt_file_chooser();

}  // namespace vozor
