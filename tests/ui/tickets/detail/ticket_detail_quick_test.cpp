// Qt Quick Test runner for the ticket page. Every test file gets a fresh
// MainWindow as the singleton App. The singleton Detail fills its lists and
// records what the page raised, for QML to read.

#include <QObject>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QVariantList>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest>

#include <memory>
#include <vector>

#include "call_log.h"
#include "shell/mainwindow.h"

Q_IMPORT_QML_PLUGIN(Vozor_TicketsPlugin)

class Detail : public QObject {
    Q_OBJECT
    // One "name" or "name:arg1,arg2" entry per raised callback, in order.
    Q_PROPERTY(QStringList raised MEMBER raised_ NOTIFY changed)
    // Where test_screenshot saves its pictures (VOZOR_SHOTS); empty: not saved.
    Q_PROPERTY(QString shots_folder READ shots_folder CONSTANT)

public:
    // Must run before QML calls reset() or a set_ method, as those write through window_ without a
    // check. The record is cleared because one Detail serves every test file.
    void attach(vozor::MainWindow& window) {
        window_ = &window;
        raised_.clear();
        auto& h = window.handlers;
        h.send_comment.install([this] { note(QStringLiteral("send_comment")); });
        h.add_comment_file.install([this] { note(QStringLiteral("add_comment_file")); });
        h.open_due_date_picker.install([this] { note(QStringLiteral("open_due_date_picker")); });
        h.remove_comment_file.install(
            [this](int index) { note(QStringLiteral("remove_comment_file:%1").arg(index)); });
        // The name is filled in last, so a percent sign in it stays as it is. Id 7 and name a.pdf
        // are recorded as "download_ticket_attachment:7,a.pdf".
        h.download_ticket_attachment.install([this](qint64 id, const QString& name) {
            note(QStringLiteral("download_ticket_attachment:%1,%2").arg(id).arg(name));
        });
    }

    // Constant for QML because the environment is set before the run; an unset variable reads as
    // an empty string.
    QString shots_folder() const { return qEnvironmentVariable("VOZOR_SHOTS"); }

    // Empties the four lists as well as the record, so a test does not see rows left by the one
    // before it in the same window.
    Q_INVOKABLE void reset() {
        raised_.clear();
        window_->set_ticket_file_rows({});
        window_->set_ticket_watcher_rows({});
        window_->set_comment_attachment_rows({});
        window_->set_ticket_comment_rows({});
        emit changed();
    }

    // Rows from arrays of names; ids are given or the position.
    Q_INVOKABLE void set_files(const QStringList& names, const QVariantList& ids = {}) {
        std::vector<vozor::AttachmentRowData> rows;
        // The id list may be shorter than the names: names a and b with the single id 7 give the
        // ids 7 and 101, the second being 100 plus its position.
        for (qsizetype i = 0; i < names.size(); ++i) {
            rows.push_back(
                {names[i], QStringLiteral("1 КБ"), i < ids.size() ? ids[i].toLongLong() : 100 + i});
        }
        window_->set_ticket_file_rows(std::move(rows));
    }
    Q_INVOKABLE void set_watchers(const QStringList& names) {
        std::vector<vozor::WatcherRowData> rows;
        // Watcher ids count from 1, so the first name gets 1 and the third gets 3.
        for (qsizetype i = 0; i < names.size(); ++i) {
            rows.push_back({names[i], i + 1});
        }
        window_->set_ticket_watcher_rows(std::move(rows));
    }
    Q_INVOKABLE void set_pending(const QStringList& names) {
        std::vector<vozor::AttachmentRowData> rows;
        // Here the number is the bare position from 0, without the 100 that set_files() adds.
        for (qsizetype i = 0; i < names.size(); ++i) {
            rows.push_back({names[i], QStringLiteral("1 КБ"), i});
        }
        window_->set_comment_attachment_rows(std::move(rows));
    }
    // Each comment is {author, body, created_at}.
    Q_INVOKABLE void set_comments(const QVariantList& comments) {
        std::vector<vozor::CommentRowData> rows;
        qint64 id = 1;
        // A key that is absent from the map gives an empty string, not an error. Ids follow the
        // order of the array from 1, and each call starts the count again.
        for (const QVariant& item : comments) {
            const QVariantMap map = item.toMap();
            rows.push_back({map.value(QStringLiteral("author")).toString(),
                            map.value(QStringLiteral("body")).toString(),
                            map.value(QStringLiteral("created_at")).toString(), id++, false});
        }
        window_->set_ticket_comment_rows(std::move(rows));
    }

signals:
    void changed();

private:
    // Each handler ends here. The entry is appended before the signal, so a binding on raised
    // already reads the new entry when it updates.
    void note(const QString& entry) {
        raised_.push_back(entry);
        emit changed();
    }

    vozor::MainWindow* window_ = nullptr;
    QStringList raised_;
};

class Setup : public vozor::test::QuickTestSetup {
    void register_types() override {
        qmlRegisterSingletonInstance("TicketDetailTest", 1, 0, "Detail", &detail_);
    }
    // Called for each fresh window, so the record and the setters always follow the window of the
    // current test file.
    void window_ready(vozor::MainWindow& window, QQmlEngine&) override { detail_.attach(window); }

    Detail detail_;
};

QUICK_TEST_MAIN_WITH_SETUP(ticket_detail_qml, Setup)

#include "ticket_detail_quick_test.moc"
