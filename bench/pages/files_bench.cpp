// Files page figures, offscreen: the UI-thread time to build the page over a
// list of 2,000 files and to take each refreshed list (the rows set and the
// next frame drawn), with the number of rows that exist; and, for a 200 MB
// download through "Скачать", the peak resident memory growth and the
// longest stall of the UI thread while it runs.

#include <sys/resource.h>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "api/api_client.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/worker_pool.h"
#include "fake_portal.h"
#include "platform/data_protection.h"
#include "platform/registry.h"
#include "process_memory.h"
#include "shell/app_context.h"
#include "shell/fonts.h"
#include "shell/mainwindow.h"
#include "support/run_posted.h"
#include "support/settle.h"
#include "workflows/register.h"

// main opens the UI queue, makes one MainWindow and passes it to two independent measurements.
// list_figures puts the page into a window of its own and times building it and replacing its
// rows, with grabWindow forcing each frame to be drawn before the timer is read. download_figures
// needs no page: it registers the workflow handlers on the window, asks for a download as a click
// would, and lets run_loop spin the event loop until the window's files message changes. A
// download runs once as warm-up, then an idle loop gives the figures to compare with, and the
// large download is measured last.
Q_IMPORT_QML_PLUGIN(Vozor_PagesPlugin)

namespace {

using vozor::bench::reset_peak;
using vozor::bench::status_kib;

using namespace vozor;

constexpr int kFiles = 2000;
constexpr int kRefreshes = 20;
constexpr std::uint64_t kDownloadBytes = 200ull * 1024 * 1024;

// CPU time of the calling thread, in milliseconds.
double thread_cpu_ms() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    // User and system time together, seconds and microseconds both brought to milliseconds: 2 s
    // and 500,000 µs give 2,500.
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// `round` goes into every title and nothing else, so a refresh changes each row while ids and
// order stay as they were.
std::vector<FileRowData> file_rows(int count, int round) {
    std::vector<FileRowData> rows(static_cast<std::size_t>(count));
    for (int n = 0; n < count; ++n) {
        rows[n].id = n + 1;
        rows[n].title = QStringLiteral("Документ %1, редакция %2").arg(n + 1).arg(round);
        rows[n].description = QStringLiteral("Описание файла %1").arg(n + 1);
        rows[n].file_name = QStringLiteral("document-%1.pdf").arg(n + 1);
        rows[n].size_text = QStringLiteral("1,5 КБ");
    }
    return rows;
}

double ms(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// Counts the children of the list's content item, which is far fewer than the model's rows when
// only the visible ones are built. -1 means the list or its content item was not found.
int existing_rows(QQuickItem* page) {
    auto* list = page->findChild<QQuickItem*>(QStringLiteral("fileList"));
    auto* content = list ? list->property("contentItem").value<QQuickItem*>() : nullptr;
    return content ? static_cast<int>(content->childItems().size()) : -1;
}

void list_figures(MainWindow& window) {
    QQuickWindow view;
    view.resize(900, 544);
    view.show();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData("import Vozor.Pages\nFilesPage { width: 900; height: 544 }", QUrl());

    // The rows are there before the page is, so each build includes filling the list.
    window.set_file_rows(file_rows(kFiles, 0));
    view.grabWindow();  // the scene graph is up before the page comes
    QElapsedTimer timer;
    // The first visit also loads the page's types; later visits build only.
    std::vector<double> builds;
    // Declared after the view and the engine, so the page is destroyed before them on every way
    // out.
    std::unique_ptr<QObject> object;
    QQuickItem* page = nullptr;
    for (int visit = 0; visit < 6; ++visit) {
        // The previous page is destroyed before the timer starts; only building is timed.
        object.reset();
        timer.start();
        object.reset(component.create());
        page = qobject_cast<QQuickItem*>(object.get());
        if (page == nullptr) {
            std::printf("files page: %s\n", qPrintable(component.errorString()));
            return;
        }
        // A page made by the component has no visual parent yet and would not be drawn without
        // one.
        page->setParentItem(view.contentItem());
        view.grabWindow();
        builds.push_back(ms(timer));
    }
    // Taken out before sorting, while the first visit is still at the front. Five visits remain,
    // and their median is index 2.
    const double first_build = builds.front();
    builds.erase(builds.begin());
    std::sort(builds.begin(), builds.end());
    const int rows_after_build = existing_rows(page);

    std::vector<double> refreshes;
    for (int round = 1; round <= kRefreshes; ++round) {
        std::vector<FileRowData> rows = file_rows(kFiles, round);  // the worker's part
        timer.restart();
        window.set_file_rows(std::move(rows));
        view.grabWindow();
        refreshes.push_back(ms(timer));
    }
    std::sort(refreshes.begin(), refreshes.end());
    std::printf(
        "files list of %d: page build and first frame %.1f ms on the first visit, median "
        "%.1f ms later; refresh median %.1f ms, max %.1f ms; rows that exist %d (after "
        "the refreshes %d)\n",
        kFiles, first_build, builds[builds.size() / 2], refreshes[refreshes.size() / 2],
        refreshes.back(), rows_after_build, existing_rows(page));
}

// What a run of the UI loop saw: the longest gap between the ticks of a 1 ms
// timer and the UI thread's CPU time, ticks included.
struct LoopFigures {
    double longest_gap_ms = 0;
    double cpu_ms = 0;
    double total_ms = 0;
};

// Runs the UI loop until `start(loop)` has made it quit.
template <typename Start>
LoopFigures run_loop(Start start) {
    LoopFigures figures;
    QElapsedTimer clock;
    // Starting from 0 makes the stretch from the clock's start to the first tick count as a gap,
    // including the time `start` itself takes on this thread.
    double last = 0;
    clock.start();
    QTimer ticker;
    ticker.setInterval(1);
    ticker.callOnTimeout([&] {
        const double now = ms(clock);
        figures.longest_gap_ms = std::max(figures.longest_gap_ms, now - last);
        last = now;
    });
    ticker.start();
    const double cpu_before = thread_cpu_ms();
    QEventLoop loop;
    // `start` must only set things going: a quit that arrives before exec has begun is lost, and
    // the loop would then not end.
    start(loop);
    loop.exec();
    figures.cpu_ms = thread_cpu_ms() - cpu_before;
    figures.total_ms = ms(clock);
    return figures;
}

void download_figures(MainWindow& window) {
    fakeportal::FakePortal portal;
    if (!portal.running()) {
        std::printf("download: no portal\n");
        return;
    }
    ::setenv("SSL_CERT_FILE", portal.ca_file().c_str(), 1);
    // The home folder is moved into the portal's scratch folder before the handlers are
    // registered. The warm-up file is later looked for under its Downloads folder.
    const std::filesystem::path home = std::filesystem::path(portal.scratch_folder()) / "home";
    std::filesystem::create_directories(home / "Downloads");
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    fakeportal::Reply reply;
    reply.generated_bytes = kDownloadBytes;
    portal.set_reply("GET", "/api/files/1/download", reply);

    platform::ProtectionKey key{};
    SettingsStore store{std::make_shared<platform::Registry>(portal.scratch_folder() + "/store"),
                        std::make_shared<platform::KeyProtector>(key)};
    AppSettings settings;
    settings.base_url = portal.base_url();
    AuthSession session;
    session.access_token = "bench-access";
    AppContext ctx;
    ctx.window = &window;
    ctx.api = api_client_new(make_shared_locked(settings), make_shared_locked(session), store);
    ctx.state = make_shared_locked(AppState{});
    ctx.confirm = make_shared_locked(ConfirmState{});
    ctx.calendar = make_shared_locked(CalendarState{});
    ctx.registration_done = make_shared_locked(RegistrationDone{});
    register_workflow_handlers(ctx);
    window.set_files_message({});

    // The first download also loads the TLS library and opens the connection.
    reset_peak();
    const long before_first = status_kib("VmRSS:");
    run_loop([&](QEventLoop& loop) {
        // Any change of the message ends the run, a failure's text as well as a success. The loop
        // is the connection's context, so the connection goes away with it and cannot act on the
        // next run.
        QObject::connect(&window, &MainWindow::files_messageChanged, &loop, &QEventLoop::quit);
        window.download_file(1, QStringLiteral("warm.bin"));
    });
    const long first_growth = status_kib("VmHWM:") - before_first;
    std::filesystem::remove(home / "Downloads" / "warm.bin");
    // Emptied again, so that the outcome of the next download is a change even if its text equals
    // the last one.
    window.set_files_message({});

    // 1.5 seconds with no download show how long the gaps between ticks are on this machine
    // anyway; the download's longest gap is printed beside them.
    const LoopFigures idle =
        run_loop([](QEventLoop& loop) { QTimer::singleShot(1500, &loop, &QEventLoop::quit); });

    // A second reset, or the peak of the first download would be counted in this one.
    reset_peak();
    const long before = status_kib("VmRSS:");
    const LoopFigures download = run_loop([&](QEventLoop& loop) {
        QObject::connect(&window, &MainWindow::files_messageChanged, &loop, &QEventLoop::quit);
        window.download_file(1, QStringLiteral("big.bin"));
    });
    const long peak = status_kib("VmHWM:");
    std::printf(
        "download of %llu MB: %.0f ms; peak RSS growth %ld KiB (the first download %ld KiB); "
        "longest UI-thread gap %.1f ms (%.1f ms with nothing running); UI-thread CPU %.0f ms, "
        "the 1 ms ticker's included; %s\n",
        static_cast<unsigned long long>(kDownloadBytes >> 20), download.total_ms, peak - before,
        first_growth, download.longest_gap_ms, idle.longest_gap_ms, download.cpu_ms,
        qPrintable(window.files_message()));
    (void)test::settle(*store.writer, test::run_posted);
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come before the application object, which picks its platform plugin while it is
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    install_ui_fonts();
    open_ui_queue(&app);
    {
        // The inner scope destroys the window before the UI queue is closed and before the
        // application object goes.
        MainWindow window;
        publish_main_window(&window);
        // Runs first and takes its view and page down on return, so no page is redrawn on the UI
        // thread while the download is measured.
        list_figures(window);
        download_figures(window);
    }
    close_ui_queue();
    return 0;
}
