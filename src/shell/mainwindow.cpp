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
// The five header tabs side by side with their spacing (NavTabs.qml).
constexpr qreal kNavTabsRowWidth = 74 + 74 + 74 + 66 + 96 + 4 * 6;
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
        if (m_current_page != NewTicketPage) {
            set_due_date_picker_open(false);
            set_watcher_picker_open(false);
        }
    });
    update_header_layout();
}

MainWindow::~MainWindow() = default;

qreal MainWindow::organization_name_width() const {
    measure_header_texts();
    return organization_name_width_;
}

qreal MainWindow::user_label_width() const {
    measure_header_texts();
    return user_label_width_;
}

qreal MainWindow::brand_block_width() const {
    const qreal wanted = std::clamp(organization_name_width() + 70 + 10, qreal{82}, qreal{450});
    if (!m_signed_in) {
        return wanted;
    }
    // The tabs keep their width and the user area its own; the organisation name gets what
    // is left and is elided past that.
    const qreal room = kWindowWidth - user_button_width() - 4 - 12 - 14 - kNavTabsRowWidth - 32;
    return std::max(qreal{82}, std::min(wanted, room));
}

qreal MainWindow::user_button_width() const {
    if (!m_signed_in) {
        return 88;
    }
    return std::clamp(user_label_width() + 24 + 10, qreal{96}, qreal{240});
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
    header_measured_ = false;
    emit header_layout_changed();
}

// Fonts are loaded by the first measure; the sign-in page shows no header, so
// start-up does not wait for them.
void MainWindow::measure_header_texts() const {
    if (header_measured_) {
        return;
    }
    header_measured_ = true;
    organization_name_width_ = measure(measured_organization_, 16, QFont::DemiBold);
    user_label_width_ = measure(measured_user_label_, 14, QFont::Normal);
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
