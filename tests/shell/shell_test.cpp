// MainWindow, its list models and callback slots, the posting rule, the
// placement arithmetic and the tray's blink.

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QTranslator>
#include <QWindow>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "shell/app_context.h"
#include "shell/file_chooser.h"
#include "shell/mainwindow.h"
#include "shell/translations.h"
#include "shell/tray.h"
#include "shell/window_ops.h"

namespace vozor {
namespace {

// ---- List models ----

template <typename Row>
void check_model(RowListModel<Row>& model, std::vector<Row> rows) {
    // Created before the rows are set, so the empty state is checked too.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Watches from before the fill: n rows arriving at once change the count one time, and an
    // empty list over an empty model not at all.
    QSignalSpy count_spy(&model, &ListModelBase::count_changed);
    const auto n = static_cast<int>(rows.size());
    model.set_rows(rows);
    EXPECT_EQ(model.rowCount(), n);
    EXPECT_EQ(model.property("count").toInt(), n);
    EXPECT_EQ(count_spy.count(), n == 0 ? 0 : 1);
    // Every role reads back the field of its name.
    const auto names = model.roleNames();
    for (int row = 0; row < n; ++row) {
        for (auto it = names.begin(); it != names.end(); ++it) {
            EXPECT_EQ(model.data(model.index(row), it.key()), rows[row].role_value(it.key()))
                << it.value().constData();
        }
    }
    model.set_rows({});
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(ListModels, RowModelsReplaceWholeAndExposeEveryField) {
    MainWindow window;
    const qint64 big = (qint64{1} << 33) + 7;
    check_model(window.ticket_rows_model(), {{"Иван", "01.02.2026 10:00", "Не установлен", "Новая",
                                              "Тема", "Описание", big, 1, true},
                                             {"Не назначен", "", "", "", "", "", 2, 0, false}});
    check_model(window.ticket_comment_rows_model(), {{"Автор", "Текст", "", big, false}});
    check_model(window.ticket_file_rows_model(), {{"a.pdf", "1.0 КБ", big}});
    check_model(window.ticket_watcher_rows_model(), {{"Пётр", big}});
    check_model(window.watcher_candidate_rows_model(), {{"Пётр", big, true}});
    check_model(window.calendar_day_cells_model(),
                {{"31", 0, false, false, false, false}, {"1", 1, true, true, true, false}});
    check_model(window.notification_rows_model(), {{"", "m", "s", "t", 1, big, true}});
    check_model(window.file_rows_model(), {{"d", "f.zip", "0 Б", "T", big}});
}

TEST(ListModels, IdsAboveTwoToTheThirtyFirstSurviveTheRoles) {
    MainWindow window;
    // A double holds whole numbers exactly up to 2^53, so 2^40 + 3 passes through QML's number
    // type unharmed; cut to 32 bits it would be 3.
    const qint64 big = (qint64{1} << 40) + 3;
    window.set_ticket_rows({{.id = big}});
    const QVariant id =
        window.ticket_rows()->data(window.ticket_rows()->index(0), Qt::UserRole + 7);
    EXPECT_EQ(id.toLongLong(), big);
    EXPECT_EQ(static_cast<qint64>(id.toDouble()), big);  // as QML sees it
}

TEST(ListModels, StringModelServesTheDisplayRole) {
    StringListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.set_items({QStringLiteral("00"), QStringLiteral("05")});
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(1), Qt::DisplayRole).toString(), QStringLiteral("05"));
    EXPECT_EQ(model.roleNames().value(Qt::DisplayRole), QByteArray("display"));
}

// ---- MainWindow ----

TEST(MainWindowProperties, StartWithTheirDeclaredValues) {
    MainWindow window;
    struct Case {
        const char* name;
        QVariant value;
    };
    const std::vector<Case> cases = {
        {"window_title", QStringLiteral("Vozor Help Desk")},
        {"current_page", 0},
        {"organization_name", QStringLiteral("Текущая компания")},
        {"auth_form_width", 640.0},
        {"dialog_confirm_text", QStringLiteral("Да")},
        {"dialog_cancel_text", QStringLiteral("Нет")},
        {"dialog_visible", false},
        {"hide_closed_tickets", true},
        {"priority_index", 1},
        {"category_index", -1},
        {"telegram_status", QStringLiteral("Не подключено")},
        {"check_updates_at_start", true},
        {"autostart_enabled", true},
        {"ticket_id", QVariant::fromValue<qint64>(0)},
        {"signed_in_user_label", QString()},
    };
    for (const Case& c : cases) {
        // A name with no such property reads as an invalid QVariant, which equals none of the
        // expected values, so a misspelt name fails as well.
        EXPECT_EQ(window.property(c.name), c.value) << c.name;
    }
}

TEST(MainWindowProperties, EveryWritablePropertySignalsOnlyRealChanges) {
    MainWindow window;
    const QMetaObject* meta = window.metaObject();
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (!property.isWritable()) {
            continue;
        }
        // Without a notify signal the spy would have nothing to watch, and its count of 0 would
        // prove nothing.
        ASSERT_TRUE(property.hasNotifySignal()) << property.name();
        QSignalSpy spy(&window, property.notifySignal());
        // Writes back the value just read; a setter that emits without comparing first would give
        // a count of 1.
        property.write(&window, property.read(&window));
        EXPECT_EQ(spy.count(), 0) << property.name();
    }
}

TEST(MainWindowHeader, WidthsFollowTheTextsAndTheSignInState) {
    MainWindow window;
    EXPECT_EQ(window.user_button_width(), 88);  // signed out
    // The tabs get what is left of the 900 wide window: with the signed-out button of 88 that is
    // 762 less the brand block. The 32 is the distance from the brand block to the tabs, as in
    // nav_x below.
    EXPECT_EQ(window.nav_tabs_width(), 900 - 88 - 4 - (window.brand_block_width() + 32) - 14);

    window.set_signed_in(true);
    EXPECT_EQ(window.user_button_width(), 96);  // empty label: the minimum
    window.set_signed_in_user_label(QString(60, QLatin1Char('W')));
    EXPECT_EQ(window.user_button_width(), 240);

    window.set_organization_name(QString(200, QLatin1Char('W')));
    window.set_signed_in(false);
    EXPECT_EQ(window.brand_block_width(), 450);

    // Signed in, the name gives way: the five tabs (408 px) always fit between the brand
    // block and the user area, and nothing runs past the window.
    window.set_signed_in(true);
    // The three labels run from the narrowest button to the widest. With the button at 240 the
    // tabs must end by 900 - 240 - 16 = 644; taking at least 408 of that, they start no later than
    // 236, so the brand block has to shrink from 450 to 204 or less.
    for (const int label : {0, 12, 60}) {
        SCOPED_TRACE(label);
        window.set_signed_in_user_label(QString(label, QLatin1Char('W')));
        const qreal nav_x = window.brand_block_width() + 32;
        EXPECT_GE(window.nav_tabs_width(), 408);
        EXPECT_LE(nav_x + window.nav_tabs_width(), 900 - window.user_button_width() - 16);
    }
    window.set_organization_name(QStringLiteral("ООО"));
    window.set_signed_in_user_label(QStringLiteral("Иван"));
    EXPECT_EQ(window.brand_block_width(), window.organization_name_width() + 80);

    // An empty name is measured as the placeholder the header shows.
    window.set_organization_name({});
    const qreal empty_width = window.organization_name_width();
    window.set_organization_name(QStringLiteral("Текущая компания"));
    EXPECT_EQ(window.organization_name_width(), empty_width);
    EXPECT_GT(empty_width, 0);
}

TEST(MainWindowCallbacks, EmptySlotDoesNothingAndHandlerGetsTheArguments) {
    MainWindow window;
    window.open_ticket(5);  // nothing installed: no effect, no crash
    std::vector<qint64> seen;
    window.handlers.open_ticket.install([&](qint64 id) { seen.push_back(id); });
    const qint64 big = (qint64{1} << 35) + 1;
    // Calls by name through the meta-object, so the argument has to be declared as qint64; 2^35 +
    // 1 cut to 32 bits would arrive as 1.
    QMetaObject::invokeMethod(&window, "open_ticket", Q_ARG(qint64, big));
    window.download_file(big, QStringLiteral("x"));  // other slot, still empty
    EXPECT_EQ(seen, std::vector<qint64>{big});
}

TEST(MainWindowCallbacks, RaisingAgainFromInsideTheHandlerDoesNothing) {
    MainWindow window;
    int runs = 0;
    window.handlers.sign_in.install([&] {
        ++runs;
        // Raised while its own handler runs, the callback is ignored; otherwise this would recurse
        // without end. Two outer calls giving two runs also show that the block is lifted once the
        // handler returns.
        window.sign_in();
    });
    window.sign_in();
    window.sign_in();
    EXPECT_EQ(runs, 2);
}

TEST(MainWindowCallbacks, RestoreKeyFocusAsksTheShell) {
    MainWindow window;
    QSignalSpy spy(&window, &MainWindow::key_focus_requested);
    window.restore_key_focus();
    EXPECT_EQ(spy.count(), 1);
}

// ---- Posting ----

void drain_events() {
    // Handling one event can post another, so a few passes are made. processEvents does not wait
    // for events here, so the drain ends even when nothing comes.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents();
    }
}

TEST(Posting, AppliesOnTheUiThreadWhileTheWindowExists) {
    MainWindow window;
    std::thread worker([handle = QPointer<MainWindow>(&window)] {
        post_to_ui(handle, [](MainWindow& target) {
            EXPECT_TRUE(on_ui_thread());
            target.set_login_message(QStringLiteral("готово"));
        });
    });
    // join() proves just that the closure was posted; it runs in drain_events(), because this
    // thread processes no events before that.
    worker.join();
    drain_events();
    EXPECT_EQ(window.login_message(), QStringLiteral("готово"));
}

TEST(Posting, ResultForADestroyedWindowIsDroppedAndReleased) {
    auto window = std::make_unique<MainWindow>();
    auto held = std::make_shared<int>(1);
    // The shared_ptr is moved through both lambdas, leaving the posted closure as its last owner.
    // watch therefore expires when that closure is destroyed, which is how the release of a
    // dropped result is seen. The outer lambda is mutable so that held can be moved out of it.
    std::weak_ptr<int> watch = held;
    std::atomic<bool> applied = false;
    std::thread worker(
        [handle = QPointer<MainWindow>(window.get()), held = std::move(held), &applied]() mutable {
            post_to_ui(handle, [held = std::move(held), &applied](MainWindow&) { applied = true; });
        });
    worker.join();
    window.reset();
    drain_events();
    EXPECT_FALSE(applied);
    EXPECT_TRUE(watch.expired());
}

TEST(Posting, ClosedQueueDropsAtOnce) {
    MainWindow window;
    close_ui_queue();
    auto held = std::make_shared<int>(1);
    std::weak_ptr<int> watch = held;
    bool applied = false;
    post_to_ui(QPointer<MainWindow>(&window),
               [held = std::move(held), &applied](MainWindow&) { applied = true; });
    // Checked before events are drained: with the queue closed, the closure is destroyed within
    // post_to_ui and not kept for later.
    EXPECT_TRUE(watch.expired());
    // Opened again for the tests that follow; draining afterwards shows that the dropped closure
    // does not turn up late.
    open_ui_queue(QCoreApplication::instance());
    drain_events();
    EXPECT_FALSE(applied);
}

TEST(Posting, WindowHandleYieldsNothingOffTheUiThread) {
    MainWindow window;
    const QPointer<MainWindow> handle(&window);
    EXPECT_EQ(window_on_ui_thread(handle), &window);
    // Starts out as a valid pointer, so the nullptr seen below must have come from the call on the
    // other thread.
    MainWindow* seen = &window;
    std::thread([&] { seen = window_on_ui_thread(handle); }).join();
    EXPECT_EQ(seen, nullptr);
}

// ---- Placement ----

TEST(Placement, CentresOrKeepsTheWindowInsideTheWorkArea) {
    struct Case {
        const char* what;
        QRect frame;
        QRect work;
        bool centre;
        QPoint expected;
    };
    const QRect full_hd(0, 0, 1920, 1040);
    // Centring halves the space left over: (1920 - 900) / 2 = 510 and (1040 - 620) / 2 = 210, with
    // the work area's own origin added on a second screen. Without centring a window moves no
    // further than needed: at the right edge to 1920 - 900 = 1020. One too tall keeps its bottom
    // at 1040, so its top is at -160, whereas centring an oversized one stops at the corner.
    const std::vector<Case> cases = {
        {"centred", {100, 100, 900, 620}, full_hd, true, {510, 210}},
        {"centred on a second screen",
         {0, 0, 900, 620},
         {1920, 0, 1280, 1000},
         true,
         {1920 + 190, 190}},
        {"inside stays", {300, 200, 900, 620}, full_hd, false, {300, 200}},
        {"beyond the right edge moves left", {1500, 100, 900, 620}, full_hd, false, {1020, 100}},
        {"above and left of the area moves in", {-50, -30, 900, 620}, full_hd, false, {0, 0}},
        {"taller than the area keeps its bottom on the area's",
         {10, 10, 900, 1200},
         full_hd,
         false,
         {10, 1040 - 1200}},
        {"larger than the area when centred sits at its corner",
         {0, 0, 2000, 1200},
         full_hd,
         true,
         {0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(placed_position(c.frame, c.work, c.centre), c.expected) << c.what;
    }
}

// ---- Showing and hiding ----

TEST(WindowOps, CloseRequestHidesAndShowingBringsItBack) {
    MainWindow window;
    QWindow native;
    native.resize(900, 620);
    window.attach_window(&native);
    install_close_handler(window);
    show_main_window(window);
    ASSERT_TRUE(native.isVisible());

    // close() returns false when the handler refuses the event; the window is hidden all the same
    // and stays usable for the next show_main_window.
    EXPECT_FALSE(native.close());  // refused
    EXPECT_FALSE(native.isVisible());
    show_main_window(window);
    EXPECT_TRUE(native.isVisible());
    EXPECT_FALSE(native.windowStates().testFlag(Qt::WindowMinimized));
}

TEST(WindowOps, WithoutAWindowNothingHappens) {
    MainWindow window;
    show_main_window(window);
    apply_window_icon(window);
    EXPECT_FALSE(place_main_window(window, true));
}

// The presses a window gets, as "fresh" or "repeat".
class KeyLog final : public QWindow {
public:
    QStringList presses;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        presses << QString::fromLatin1(event->isAutoRepeat() ? "repeat" : "fresh");
        event->accept();
    }
};

// An X server's repeat of a held key is a release and a press at one time: a press that Qt
// has left unmarked arrives marked as a repeat; any other press stays as it came.
TEST(WindowOps, APressAtTheTimeOfItsKeysReleaseIsARepeat) {
    struct Key {
        QEvent::Type type;
        quint32 scan_code;
        quint64 time;
        bool marked;  // as the platform marked it
    };
    struct Case {
        const char* name;
        std::vector<Key> keys;
        QStringList presses;
    };
    constexpr auto press = QEvent::KeyPress;
    constexpr auto release = QEvent::KeyRelease;
    // A press counts as a repeat when the event just before it was a release with the same scan
    // code and time, as with code 36 at 20 twice. One step later, at 21, it is fresh. Scan code 0
    // and time 0 tell nothing about the key or the moment and do not match. A press of 37 in
    // between drops the remembered release, so 36 at 20 is then fresh.
    const std::vector<Case> cases = {
        {"a repeat the platform marked",
         {{press, 36, 10, false}, {release, 36, 20, true}, {press, 36, 20, true}},
         {"fresh", "repeat"}},
        {"a repeat it left unmarked",
         {{press, 36, 10, false}, {release, 36, 20, false}, {press, 36, 20, false}},
         {"fresh", "repeat"}},
        {"a new press", {{release, 36, 20, false}, {press, 36, 21, false}}, {"fresh"}},
        {"another key at the same time",
         {{release, 36, 20, false}, {press, 37, 20, false}},
         {"fresh"}},
        {"a press with no native key", {{release, 0, 20, false}, {press, 0, 20, false}}, {"fresh"}},
        // Qt's AT-SPI bridge passes keys on without their time while a screen reader listens.
        {"presses with no time",
         {{press, 36, 0, false}, {release, 36, 0, false}, {press, 36, 0, false}},
         {"fresh", "fresh"}},
        {"a press after another press",
         {{release, 36, 20, false}, {press, 37, 20, false}, {press, 36, 20, false}},
         {"fresh", "fresh"}},
    };
    for (const Case& c : cases) {
        // A new window for each case, so that no release carries over into the next one.
        MainWindow window;
        KeyLog native;
        window.attach_window(&native);
        install_key_repeat_marks(window);
        for (const Key& key : c.keys) {
            // Qt::Key_Return is the same in all cases; keys differ here by scan code alone. The
            // constructor takes no time, so it is set afterwards.
            QKeyEvent event(key.type, Qt::Key_Return, Qt::NoModifier, key.scan_code, 0, 0,
                            QStringLiteral("\r"), key.marked);
            event.setTimestamp(key.time);
            QCoreApplication::sendEvent(&native, &event);
        }
        EXPECT_EQ(native.presses, c.presses) << c.name;
    }
}

// ---- Tray blink ----

// A clock the test moves by hand; runs the ticker's body every period.
class ManualTicker final : public BlinkTicker {
public:
    // advance() calls this without a check, so it has to be set before the clock moves; the
    // fixture does so in SetUp.
    std::function<void()> body;

    // A start while running begins a full new period from now and forgets the beat that was due.
    void start(std::chrono::milliseconds period) override {
        period_ = period;
        next_ = now_ + period;
        running_ = true;
    }
    void stop() override { running_ = false; }
    bool running() const { return running_; }

    void advance(std::chrono::milliseconds by) {
        const auto until = now_ + by;
        // A beat falling exactly on the end counts. now_ and next_ are moved on before body(), so
        // a start() or stop() made inside it takes effect: start() sets next_ from the time of the
        // beat, and stop() ends the loop. Advancing 3 s with a period of 2 s gives one beat at 2
        // and leaves the next due at 4.
        while (running_ && next_ <= until) {
            now_ = next_;
            next_ += period_;
            body();
        }
        now_ = until;
    }

private:
    std::chrono::milliseconds now_{0};
    std::chrono::milliseconds next_{0};
    std::chrono::milliseconds period_{0};
    bool running_ = false;
};

class TrayBlinkTest : public ::testing::Test {
protected:
    using Image = TrayBlink::Image;
    // ticker and shown come before blink because blink is given the first and its callback fills
    // the second; they are also destroyed after it.
    ManualTicker ticker;
    std::vector<Image> shown;
    TrayBlink blink{ticker, [this](Image image) { shown.push_back(image); }};

    void SetUp() override {
        ticker.body = [this] { blink.tick(); };
    }
};

TEST_F(TrayBlinkTest, UnreadReplyBlinksSixTimesThenRestsOnAlert) {
    using namespace std::chrono_literals;
    blink.show_unread(3);
    ticker.advance(20s);
    // One image at once, then one every 2 s: six changes at 2 to 12 s, the sixth being alert, and
    // a last alert at 14 s, when the ticker stops. The unread count of 3 does not set the number
    // of blinks.
    const std::vector<Image> expected = {Image::alert, Image::normal, Image::alert, Image::normal,
                                         Image::alert, Image::normal, Image::alert, Image::alert};
    EXPECT_EQ(shown, expected);
    EXPECT_FALSE(ticker.running());
}

TEST_F(TrayBlinkTest, ASecondReplyRestartsTheBlink) {
    using namespace std::chrono_literals;
    blink.show_unread(1);
    ticker.advance(3s);  // alert at 0, normal at 2 s
    shown.clear();
    // Restarted at 3 s, with the beat due at 4 s dropped: alert at 3 and changes at 5, 7, 9, 11,
    // 13 and 15 make the seven images by 16 s. The closing alert comes at 17 s.
    blink.show_unread(1);
    ticker.advance(13s);  // six changes at 5 .. 15 s, still blinking
    EXPECT_EQ(shown.size(), 7u);
    EXPECT_TRUE(ticker.running());
    ticker.advance(2s);
    EXPECT_EQ(shown.back(), Image::alert);
    EXPECT_FALSE(ticker.running());
}

TEST_F(TrayBlinkTest, CountZeroStopsAtOnceOnTheNormalImage) {
    using namespace std::chrono_literals;
    blink.show_unread(2);
    ticker.advance(5s);
    blink.show_unread(0);
    EXPECT_EQ(shown.back(), Image::normal);
    EXPECT_FALSE(ticker.running());
    const auto count = shown.size();
    ticker.advance(10s);
    EXPECT_EQ(shown.size(), count);
}

// Qt's own buttons of the file chooser speak Russian, whatever the locale.
TEST(QtTexts, TheFileChooserSpeaksRussian) {
    QTranslator* translator = install_qt_translations(*QCoreApplication::instance());
    ASSERT_NE(translator, nullptr) << "Qt's Russian translations are not installed";
    const auto chooser = make_qt_file_chooser();
    bool answered = false;
    // choose() must return with the dialog still open, since its buttons are read next; the answer
    // comes later, at reject().
    chooser->choose(true, [&](std::vector<std::string>) { answered = true; });
    QFileDialog* dialog = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<QFileDialog*>(widget)) {
            dialog = found;
        }
    }
    ASSERT_NE(dialog, nullptr);
    QStringList buttons;
    for (const QAbstractButton* button : dialog->findChild<QDialogButtonBox*>()->buttons()) {
        buttons << button->text();
    }
    // The order of dialog buttons depends on the platform's style, so they are compared sorted;
    // the ampersand that marks the shortcut letter sorts before Cyrillic.
    buttons.sort();
    EXPECT_EQ(buttons, QStringList({QStringLiteral("&Открыть"), QStringLiteral("Отмена")}));
    dialog->reject();
    EXPECT_TRUE(answered);
    QCoreApplication::removeTranslator(translator);
    delete translator;
}

}  // namespace
}  // namespace vozor
