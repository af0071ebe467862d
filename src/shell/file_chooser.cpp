/*
 * Shows one file dialog at a time and hands the picked paths to the caller's callback. The
 * callback travels inside the dialog's finished handler, while a guarded pointer remembers the
 * open dialog for the next request.
 */
#include "shell/file_chooser.h"

#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QStringList>

#include <utility>

namespace vozor {
namespace {

class QtFileChooser final : public FileChooser {
public:
    // The dialog has no parent to delete it, so one still open is handed to the event loop for
    // deletion.
    ~QtFileChooser() override {
        if (open_) {
            open_->deleteLater();
        }
    }

    void choose(bool several, Answer answer) override {
        if (open_) {
            open_->raise();
            answer({});
            return;
        }
        auto* dialog = new QFileDialog();
        // Closing deletes the dialog, which also nulls open_ and lets the next request create a
        // new one.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setFileMode(several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        QObject::connect(dialog, &QDialog::finished, dialog,
                         [dialog, answer = std::move(answer)](int result) {
                             std::vector<std::string> paths;
                             // A cancelled dialog skips the loop and answers with an empty list.
                             if (result == QDialog::Accepted) {
                                 for (const QString& file : dialog->selectedFiles()) {
                                     const QByteArray native = QFile::encodeName(file);
                                     paths.emplace_back(native.constData(),
                                                        static_cast<std::size_t>(native.size()));
                                 }
                             }
                             answer(std::move(paths));
                         });
        open_ = dialog;
        dialog->open();
    }

private:
    QPointer<QFileDialog> open_;
};

}  // namespace

std::shared_ptr<FileChooser> make_qt_file_chooser() {
    return std::make_shared<QtFileChooser>();
}

}  // namespace vozor
