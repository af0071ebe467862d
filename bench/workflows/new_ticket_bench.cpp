// New-ticket figures on the UI thread: pasting a 3840 x 2160 clipboard image
// (time inside the paste callback, and until the file is listed), and one
// keystroke of the watcher filter over 2,000 offered users.

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/state.h"
#include "core/worker_pool.h"
#include "shell/app_context.h"
#include "shell/clipboard_image.h"
#include "shell/mainwindow.h"
#include "workflows/new_ticket.h"

namespace {

using namespace vozor;
using Clock = std::chrono::steady_clock;

// Hands every paste the same picture in place of the desktop's clipboard. QImage shares its pixels
// between copies, so read_image returns about 33 MB (3840 x 2160 x 4 bytes) without copying them.
class FixedClipboard final : public ClipboardImageSource {
public:
    QImage read_image() override { return image; }
    QImage image;
};

// Something like a desktop: flat panels, text-like strokes, a photo-like
// noisy corner.
QImage screenshot_like(int width, int height) {
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(QColor(245, 246, 248));
    QPainter painter(&image);
    // The fixed seed repeats the same number sequence in every run, so timings are taken on
    // comparable pictures.
    std::mt19937 random(7);
    for (int i = 0; i < 400; ++i) {
        painter.fillRect(static_cast<int>(random() % width), static_cast<int>(random() % height),
                         static_cast<int>(random() % 600), static_cast<int>(random() % 300),
                         QColor::fromRgb(random() % 256, random() % 256, random() % 256));
    }
    painter.setPen(Qt::black);
    for (int y = 0; y < height; y += 22) {
        painter.drawText(10, y, QStringLiteral("Заявка 1234: не печатает принтер в кабинете 204"));
    }
    // The painter has to let go of the image before the loop below writes to its scan lines
    // directly.
    painter.end();
    for (int y = 0; y < height / 4; ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < width / 4; ++x) {
            // On a little-endian machine the top byte of an RGBA8888 pixel is alpha, so the mask
            // keeps the noise opaque.
            line[x] = static_cast<std::uint32_t>(random()) | 0xff000000u;
        }
    }
    return image;
}

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Takes its own copy to sort, and needs at least one value. For an even count the median is the
// upper of the middle two: with 10 values it is index 5, the sixth smallest.
void report(const char* what, std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::printf("%-44s median %8.3f ms   max %8.3f ms   (n=%zu)\n", what, values[values.size() / 2],
                values.back(), values.size());
}

void bench_paste(MainWindow& window, AppContext& ctx, FixedClipboard& clipboard) {
    clipboard.image = screenshot_like(3840, 2160);
    std::vector<double> blocked;
    std::vector<double> listed;
    for (int run = 0; run < 10; ++run) {
        const auto start = Clock::now();
        window.paste_screenshot();
        blocked.push_back(ms(Clock::now() - start));
        // Events are run here in slices of about 1 ms because the row appears after the callback
        // has returned. Both figures count from the same start, so this one includes the time
        // blocked.
        while (window.new_ticket_file_rows_model().rows().empty()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        listed.push_back(ms(Clock::now() - start));
        // The next run waits for a non-empty list, so the row has to go first or that wait would
        // end at once.
        window.remove_new_ticket_file(0);
        window.set_dialog_visible(false);
    }
    report("paste 3840x2160: UI thread in the callback", blocked);
    report("paste 3840x2160: until the file is listed", listed);
    (void)ctx;
}

void bench_filter(MainWindow& window, AppContext& ctx) {
    const char* first[] = {"Иван", "Пётр", "Сергей", "Анна", "Мария", "Ольга", "Дмитрий", "Елена"};
    const char* last[] = {"Иванов", "Петров", "Сидоров", "Кузнецова", "Смирнова", "Попов"};
    {
        std::lock_guard lock(ctx.state->mutex);
        for (int i = 0; i < 2000; ++i) {
            UserDto user;
            user.id = i + 1;
            user.username = "user" + std::to_string(i);
            user.display_name =
                std::string(first[i % 8]) + " " + last[i % 6] + " " + std::to_string(i);
            ctx.state->value.watcher_candidates.push_back(std::move(user));
            // Users 1, 11, 21 and so on up to 1991 start out selected, 200 in all.
            if (i % 10 == 0) {
                ctx.state->value.selected_watcher_ids.insert(i + 1);
            }
        }
    }
    window.open_watcher_picker();
    const QString typed = QStringLiteral("иванов 1");
    std::vector<double> keystrokes;
    for (int round = 0; round < 20; ++round) {
        // Types the text from empty to all 8 characters, so a round gives 9 samples and 20 rounds
        // give 180.
        for (qsizetype n = 0; n <= typed.size(); ++n) {
            // Set before the clock starts: only the callback's work is timed.
            window.set_watcher_filter(typed.left(n));
            const auto start = Clock::now();
            window.watcher_filter_changed();
            keystrokes.push_back(ms(Clock::now() - start));
        }
    }
    report("watcher filter, 2000 users: one keystroke", keystrokes);
}

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform when the application object is built, so the default is set before
    // that; a value from the caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    open_ui_queue(&app);
    // The process id keeps runs at the same time out of each other's folder.
    const std::filesystem::path runtime =
        std::filesystem::temp_directory_path() / ("vozor-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(runtime);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    {
        // Declared before ctx, which holds a plain pointer to it, so the window is destroyed last.
        MainWindow window;
        auto clipboard = std::make_shared<FixedClipboard>();
        AppContext ctx;
        ctx.window = &window;
        ctx.state = make_shared_locked(AppState{});
        ctx.confirm = make_shared_locked(ConfirmState{});
        ctx.calendar = make_shared_locked(CalendarState{});
        ctx.hooks->clipboard = clipboard;
        workflows::register_new_ticket_handlers(ctx);
        bench_paste(window, ctx, *clipboard);
        bench_filter(window, ctx);
        // Gives background work up to 30 seconds to end while the window and the context still
        // exist.
        worker_pool().wait_idle(std::chrono::seconds(30));
    }
    close_ui_queue();
    std::filesystem::remove_all(runtime);
    return 0;
}
