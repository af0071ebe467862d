#include "shell/mainwindow.h"

#include <QFont>
#include <QFontMetricsF>
#include <QJSEngine>
#include <QQmlEngine>

#include <algorithm>

#include "shell/fonts.h"

namespace vozor {
namespace {

constexpr qreal kWindowWidth = 900;
constexpr int kNewTicketPage = 2;

QPointer<MainWindow>& published_window() {
    static QPointer<MainWindow> window;
    return window;
}

qreal measure(const QString& text, int pixel_size, QFont::Weight weight) {
    QFont font(QString::fromLatin1(kUiFontFamily));
    font.setPixelSize(pixel_size);
    font.setWeight(weight);
    return QFontMetricsF(font).horizontalAdvance(text);
}

}  // namespace

MainWindow::MainWindow(QObject* parent) : QObject(parent) {
    connect(this, &MainWindow::organization_nameChanged, this, &MainWindow::update_header_layout);
    connect(this, &MainWindow::signed_in_user_labelChanged, this,
            &MainWindow::update_header_layout);
    connect(this, &MainWindow::signed_inChanged, this, &MainWindow::header_layout_changed);
    // The pickers edit the new-ticket form only: leaving it closes them.
    connect(this, &MainWindow::current_pageChanged, this, [this] {
        if (m_current_page != kNewTicketPage) {
            set_due_date_picker_open(false);
            set_watcher_picker_open(false);
        }
    });
    update_header_layout();
}

MainWindow::~MainWindow() = default;

qreal MainWindow::brand_block_width() const {
    return std::clamp(organization_name_width_ + 70 + 10, qreal{82}, qreal{450});
}

qreal MainWindow::user_button_width() const {
    if (!m_signed_in) {
        return 88;
    }
    return std::clamp(user_label_width_ + 24 + 10, qreal{96}, qreal{240});
}

qreal MainWindow::nav_tabs_width() const {
    return kWindowWidth - user_button_width() - 4 - (m_signed_in ? 12 : 0) -
           (brand_block_width() + 10 + 8 + 14) - 14;
}

void MainWindow::update_header_layout() {
    const QString organization =
        m_organization_name.isEmpty() ? QStringLiteral("Текущая компания") : m_organization_name;
    if (organization == measured_organization_ && m_signed_in_user_label == measured_user_label_ &&
        !measured_organization_.isEmpty()) {
        return;
    }
    measured_organization_ = organization;
    measured_user_label_ = m_signed_in_user_label;
    organization_name_width_ = measure(organization, 16, QFont::DemiBold);
    user_label_width_ = measure(m_signed_in_user_label, 14, QFont::Normal);
    emit header_layout_changed();
}

void publish_main_window(MainWindow* window) {
    published_window() = window;
}

MainWindow* AppSingleton::create(QQmlEngine* engine, QJSEngine* js_engine) {
    Q_UNUSED(js_engine);
    if (MainWindow* window = published_window()) {
        QJSEngine::setObjectOwnership(window, QJSEngine::CppOwnership);
        return window;
    }
    return new MainWindow(engine);
}

}  // namespace vozor
