/*
 * Gathers files for a new ticket or a comment, from the file chooser or a pasted clipboard image,
 * checks them and uploads them. The two lists live in AppState and share their helpers, which take
 * a pointer to member telling them which list to use. A batch is added whole or refused whole, and
 * the rows are then rebuilt from the state. A screenshot is checked by count and type on the UI
 * thread, written by a worker, and checked again with its real size on return. Its file belongs to
 * ScreenshotFile until the list accepts it, and to the list entry afterwards.
 */
#include "workflows/attachment_intake.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QStringList>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "api/endpoints.h"
#include "core/text.h"
#include "platform/fd_io.h"
#include "platform/private_files.h"
#include "platform/utf8.h"
#include "shell/clipboard_image.h"
#include "shell/file_chooser.h"
#include "shell/show_message.h"
#include "workflows/clock.h"
#include "workflows/row_builders.h"
#include "workflows/workflow_state.h"

namespace vozor::workflows {
namespace {

using AttachmentList = std::vector<PendingAttachment> AppState::*;

// The plain name is tried first and then suffixes 1 to 100, so 101 names in all for one stamp.
constexpr int kMaxNameSuffix = 100;
// PNG is lossless, so Qt uses the quality to choose the compression: (100 - 60) * 9 / 91 gives
// level 3. A higher value means a larger file, written faster.
constexpr int kPngQuality = 60;

// The extension as the policy compares it; empty when the name has none.
std::string policy_extension(std::string_view file_name) {
    // The last dot decides: "a.tar.gz" gives "gz" and "Report.PDF" gives "pdf". A leading dot
    // marks a hidden file and not an extension, so ".profile" gives an empty text, as does a name
    // that ends with its dot.
    const std::size_t dot = file_name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return {};
    }
    std::string_view extension = text::trim(file_name.substr(dot + 1));
    while (!extension.empty() && extension.front() == '.') {
        extension.remove_prefix(1);
    }
    return text::to_lower(extension);
}

void refuse(const AppContext& ctx, const QString& text) {
    show_message(ctx, QStringLiteral("Ошибка"), text, QStringLiteral("Понятно"));
}

// Rebuilds the rows from the state instead of patching them, so callers use it after any change. A
// list other than comment_attachments is shown as the new ticket's.
void show_list(MainWindow& window, const AppContext& ctx, AttachmentList list) {
    std::vector<AttachmentRowData> rows =
        with_state(ctx, [&](AppState& state) { return pending_attachment_rows(state.*list); });
    if (list == &AppState::comment_attachments) {
        window.set_comment_attachment_rows(std::move(rows));
    } else {
        window.set_new_ticket_file_rows(std::move(rows));
    }
}

// The list is emptied before the files are deleted, so no entry in it refers to a file already
// gone. The removed entries are kept aside because their paths are needed for the deletion.
void clear_list(MainWindow& window, const AppContext& ctx, AttachmentList list) {
    std::vector<PendingAttachment> gone =
        with_state(ctx, [&](AppState& state) { return std::exchange(state.*list, {}); });
    delete_temporary_files(gone);
    show_list(window, ctx, list);
}

// Checks the batch against the list as it is now and appends it when it
// passes; else shows the refusal. Gives whether it was added.
bool add_batch(MainWindow& window, const AppContext& ctx, AttachmentList list,
               std::vector<PendingAttachment> added) {
    // The check works on copies, outside with_state, because comparing duplicates resolves paths
    // on disk.
    auto [policy, current] = with_state(
        ctx, [&](AppState& state) { return std::pair(state.attachment_policy, state.*list); });
    const PolicyCheck check = check_attachment_policy(policy, current, added);
    if (check != PolicyCheck::accepted) {
        refuse(ctx, policy_check_text(check));
        return false;
    }
    with_state(ctx, [&](AppState& state) {
        for (PendingAttachment& attachment : added) {
            (state.*list).push_back(std::move(attachment));
        }
    });
    show_list(window, ctx, list);
    return true;
}

// `several` lets the chooser return more than one path. Without a window or a chooser nothing
// happens and no message is shown.
void add_chosen(const AppContext& ctx, AttachmentList list, bool several) {
    if (!window_on_ui_thread(ctx.window) || !ctx.hooks || !ctx.hooks->file_chooser) {
        return;
    }
    // The answer comes from the event loop, maybe after a sign-out or with
    // the window gone; the lists are read afresh then.
    ctx.hooks->file_chooser->choose(
        several, [ctx, list, epoch = current_epoch(ctx)](std::vector<std::string> paths) {
            MainWindow* window = window_on_ui_thread(ctx.window);
            // An answer given after the session it was asked in has ended is dropped, and so is an
            // empty choice.
            if (window == nullptr || !epoch.current() || paths.empty()) {
                return;
            }
            std::vector<PendingAttachment> added;
            added.reserve(paths.size());
            for (const std::string& path : paths) {
                added.push_back(attachment_from_path(path));
            }
            // One bad file refuses the whole choice: of three files with one too large, none is
            // added.
            add_batch(*window, ctx, list, std::move(added));
        });
}

void remove_at(const AppContext& ctx, AttachmentList list, int index) {
    MainWindow* window = window_on_ui_thread(ctx.window);
    if (window == nullptr) {
        return;
    }
    std::vector<PendingAttachment> gone;
    // The index comes from the shown rows and may be out of step with the list. One that is
    // negative or past the end removes nothing, and the rows are still redrawn to match the state.
    if (index >= 0) {
        with_state(ctx, [&](AppState& state) {
            auto& entries = state.*list;
            if (static_cast<std::size_t>(index) < entries.size()) {
                // The entry is moved out before the erase, so its file can be deleted after
                // with_state returns.
                gone.push_back(std::move(entries[static_cast<std::size_t>(index)]));
                entries.erase(entries.begin() + index);
            }
        });
    }
    delete_temporary_files(gone);
    show_list(*window, ctx, list);
}

// ---- Screenshots ----

// Local time as "%Y%m%d-%H%M%S-" and three digits of milliseconds.
std::string screenshot_stamp(std::chrono::system_clock::time_point now) {
    const auto since_epoch = now.time_since_epoch();
    // Floor rounds down for times before the epoch too, which keeps the milliseconds within 0 to
    // 999 and the tail at three digits; 7 ms gives "-007".
    const auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch - seconds).count();
    const std::time_t whole = static_cast<std::time_t>(seconds.count());
    std::tm local{};
    // localtime_r is not required to read the time zone settings itself, so tzset does it first.
    tzset();
    localtime_r(&whole, &local);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    char tail[8];
    std::snprintf(tail, sizeof tail, "-%03d", static_cast<int>(millis));
    return std::string(text, length) + tail;
}

// A written screenshot that deletes its file unless it was kept, so that a
// result dropped on the way (window gone, sign-out) leaves nothing behind.
struct ScreenshotFile {
    // The path doubles as the ownership mark: while it is not empty, this object deletes the file.
    std::string path;
    std::string name;
    std::int64_t size = 0;
    std::string error;  // set when nothing was written

    ScreenshotFile() = default;
    // The source's path is exchanged for an empty one, because a moved-from string has no
    // guaranteed content and two objects might then delete the same file. Copying is ruled out for
    // the same reason, and assignment because the target may already own a file.
    ScreenshotFile(ScreenshotFile&& other) noexcept
        : path(std::exchange(other.path, {})),
          name(std::move(other.name)),
          size(other.size),
          error(std::move(other.error)) {}
    ScreenshotFile(const ScreenshotFile&) = delete;
    ScreenshotFile& operator=(const ScreenshotFile&) = delete;
    ScreenshotFile& operator=(ScreenshotFile&&) = delete;
    ~ScreenshotFile() { discard(); }

    void discard() {
        if (!path.empty()) {
            ::unlink(path.c_str());
            path.clear();
        }
    }
    // Hands the path to the caller and empties it, after which the destructor leaves the file in
    // place.
    std::string keep() { return std::exchange(path, {}); }
};

// The result has an error and no path, so it owns nothing on disk.
ScreenshotFile failed(std::string reason) {
    ScreenshotFile file;
    file.error = "Не удалось сохранить скриншот: " + std::move(reason);
    return file;
}

// Worker: a new private file under the first free name, the PNG in it.
ScreenshotFile write_screenshot(const QImage& image, const std::string& stamp) {
    const std::filesystem::path folder = platform::clipboard_images_dir();
    if (auto made = platform::ensure_private_dir(folder); !made) {
        return failed("каталог " + made.error().text);
    }
    ScreenshotFile file;
    platform::Fd out;
    // The loop ends with the first name that could be created. A name already taken leads to the
    // next suffix; another error, such as a full disk, would fail for the next name too and ends
    // the attempt.
    for (int n = 0; n <= kMaxNameSuffix && out.fd < 0; ++n) {
        std::string name = "screenshot-" + stamp;
        if (n > 0) {
            name += "-" + std::to_string(n);
        }
        name += ".png";
        const std::filesystem::path path = folder / name;
        auto created = platform::create_private_file(path);
        if (created) {
            out = platform::Fd(*created);
            // The path is set as soon as the file exists, so every failure below returns through
            // the destructor of `file` and removes the unfinished screenshot.
            file.path = path.string();
            file.name = std::move(name);
        } else if (created.error() != std::errc::file_exists) {
            return failed(name + ": " + platform::system_error_text(created.error().value()));
        }
    }
    if (out.fd < 0) {
        return failed("все имена файлов заняты.");
    }
    // Encoded in memory and written with the system's own answer, so a failure is told by
    // its errno.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // zlib level 3: a 4K screenshot in well under a second, a little larger.
    writer.setQuality(kPngQuality);
    if (!writer.write(image.convertToFormat(QImage::Format_RGBA8888))) {
        return failed(file.name + ": не удалось записать изображение в формате PNG");
    }
    const std::string_view bytes(png.constData(), static_cast<std::size_t>(png.size()));
    auto stored = platform::write_all(out.fd, bytes);
    if (stored) {
        // Closed here and not left to the destructor, because closing can report a write error
        // that write_all did not see. The size is set after both have succeeded.
        stored = out.close();
    }
    if (!stored) {
        return failed(file.name + ": " + platform::system_error_text(stored.error()));
    }
    file.size = static_cast<std::int64_t>(bytes.size());
    return file;
}

void finish_screenshot(MainWindow& window, const AppContext& ctx, ScreenshotFile file) {
    // The failure text was made by the worker, but it can be shown only here on the UI thread.
    if (!file.error.empty()) {
        refuse(ctx, to_qt(file.error));
        return;
    }
    PendingAttachment attachment{.file_name = file.name,
                                 .path = file.path,
                                 .size_bytes = file.size,
                                 .native_path = file.path,
                                 .temporary = true};
    // The list may have changed while the file was written.
    if (!add_batch(window, ctx, &AppState::new_ticket_attachments, {attachment})) {
        return;
    }
    // From here the file belongs to the list entry, which is marked temporary. Keeping it before
    // add_batch would leave the file behind after a refusal.
    file.keep();
    show_message(ctx, QStringLiteral("Информация"), QStringLiteral("Скриншот добавлен"),
                 QStringLiteral("Понятно"));
}

}  // namespace

// Accepted gives an empty text. The switch has no default, so a compiler can warn when a new
// PolicyCheck value lacks its text.
QString policy_check_text(PolicyCheck check) {
    switch (check) {
        case PolicyCheck::type_not_allowed:
            return QStringLiteral("Неразрешенный тип файла");
        case PolicyCheck::too_large:
            return QStringLiteral("Превышен разрешенный максимальный размер файла");
        case PolicyCheck::too_many:
            return QStringLiteral("Превышено максимальное количество файлов-вложений");
        case PolicyCheck::duplicate:
            return QStringLiteral("Файл уже добавлен.");
        case PolicyCheck::accepted:
            break;
    }
    return {};
}

PolicyCheck check_attachment_policy(const AttachmentPolicy& policy,
                                    const std::vector<PendingAttachment>& current,
                                    const std::vector<PendingAttachment>& added) {
    // The count is checked for the batch as a whole and before the files: with a limit of 5, 3
    // listed and 3 added make 6 and are refused, whatever their types. Exactly 5 would pass.
    if (current.size() + added.size() > policy.max_file_count) {
        return PolicyCheck::too_many;
    }
    std::set<std::string> keys;
    for (const PendingAttachment& attachment : current) {
        keys.insert(attachment_duplicate_key(attachment));
    }
    // Files are checked in order, each by size, then type, then duplicate, and the first failure
    // is the answer. A file of exactly the maximum size passes.
    for (const PendingAttachment& attachment : added) {
        if (attachment.size_bytes > policy.max_file_size_bytes) {
            return PolicyCheck::too_large;
        }
        // An empty set of extensions allows every type. Otherwise a file without an extension is
        // refused as well.
        if (!policy.allowed_extensions.empty()) {
            const std::string extension = policy_extension(attachment.file_name);
            if (extension.empty() || !policy.allowed_extensions.contains(extension)) {
                return PolicyCheck::type_not_allowed;
            }
        }
        // Added keys join the current ones, so a file chosen twice within one batch is also found.
        if (!keys.insert(attachment_duplicate_key(attachment)).second) {
            return PolicyCheck::duplicate;
        }
    }
    return PolicyCheck::accepted;
}

std::string attachment_duplicate_key(const PendingAttachment& attachment) {
    // Blanks are legal in names here, so only a blank path counts as none.
    const std::string& path =
        attachment.native_path.empty() ? attachment.path : attachment.native_path;
    if (!text::is_blank(path)) {
        std::error_code error;
        // Resolving links and ".." makes two routes to one file give the same key. If the file
        // cannot be resolved, the path as given is the key.
        const std::filesystem::path canonical = std::filesystem::canonical(path, error);
        return error ? path : canonical.string();
    }
    // Without a path the name and size must do: " Report.PDF " with size -1 gives "report.pdf:0".
    return text::to_lower(text::trim(attachment.file_name)) + ":" +
           std::to_string(std::max<std::int64_t>(attachment.size_bytes, 0));
}

PendingAttachment attachment_from_path(const std::string& native_path) {
    PendingAttachment attachment;
    // The exact bytes are kept for opening the file, since a name on disk need not be valid UTF-8;
    // `path` is its form as text.
    attachment.native_path = native_path;
    attachment.path = platform::lossy_utf8(native_path);
    const std::string last = std::filesystem::path(native_path).filename().string();
    // A path that ends with "/" has no last part, and a name that is not UTF-8 cannot be used as
    // text; both become "file", which has no extension for the policy to match.
    attachment.file_name = last.empty() || !text::is_valid_utf8(last) ? "file" : last;
    std::error_code error;
    // The error_code form does not throw; a size that cannot be read, as for a folder, counts as
    // 0.
    const std::uintmax_t size = std::filesystem::file_size(native_path, error);
    attachment.size_bytes = error ? 0 : static_cast<std::int64_t>(size);
    return attachment;
}

void show_new_ticket_attachments(MainWindow& window, const AppContext& ctx) {
    show_list(window, ctx, &AppState::new_ticket_attachments);
}

void show_comment_attachments(MainWindow& window, const AppContext& ctx) {
    show_list(window, ctx, &AppState::comment_attachments);
}

void clear_new_ticket_attachments(MainWindow& window, const AppContext& ctx) {
    clear_list(window, ctx, &AppState::new_ticket_attachments);
}

void clear_comment_attachments(MainWindow& window, const AppContext& ctx) {
    clear_list(window, ctx, &AppState::comment_attachments);
}

// Takes the sent files out of the list as it is now and returns those it found. Entries are
// compared by value, one removed for each sent one, so files the user has removed meanwhile are
// skipped and files added meanwhile stay. Nothing is deleted from disk here.
std::vector<PendingAttachment> forget_attachments(std::vector<PendingAttachment>& list,
                                                  const std::vector<PendingAttachment>& sent) {
    std::vector<PendingAttachment> forgotten;
    for (const PendingAttachment& attachment : sent) {
        const auto found = std::find(list.begin(), list.end(), attachment);
        if (found != list.end()) {
            forgotten.push_back(std::move(*found));
            list.erase(found);
        }
    }
    return forgotten;
}

// Uploads in order and stops at the first failure. With files A, B and C and a failure at B,
// `sent` holds A and `not_sent` holds B and C, so the two together cover the input and a retry
// need not send A again.
UploadOutcome upload_files(ApiClient& api, std::int64_t ticket_id,
                           const std::vector<PendingAttachment>& files,
                           std::optional<std::int64_t> comment_id) {
    UploadOutcome outcome;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const PendingAttachment& file = files[i];
        // The native path is preferred because the text form may have lost bytes and would then
        // name no file.
        auto uploaded = api_upload_attachment(
            api, ticket_id, file.native_path.empty() ? file.path : file.native_path, comment_id);
        if (!uploaded) {
            outcome.failure = text::is_blank(uploaded.error()) ? "Не удалось загрузить вложение."
                                                               : std::move(uploaded.error());
            outcome.not_sent.assign(files.begin() + static_cast<std::ptrdiff_t>(i), files.end());
            return outcome;
        }
        outcome.sent.push_back(file);
    }
    return outcome;
}

// The lead and the failure are joined without a separator, so the lead has to bring its own. The
// names of the files not sent follow on a new line, separated by commas.
QString upload_failure_text(const QString& lead, const std::string& failure,
                            const std::vector<PendingAttachment>& not_sent) {
    QStringList names;
    for (const PendingAttachment& file : not_sent) {
        names.append(to_qt(file.file_name));
    }
    return lead + to_qt(failure) + QStringLiteral("\nНе загружены: ") +
           names.join(QStringLiteral(", "));
}

void on_add_new_ticket_file(const AppContext& ctx) {
    add_chosen(ctx, &AppState::new_ticket_attachments, true);
}

void on_add_comment_file(const AppContext& ctx) {
    add_chosen(ctx, &AppState::comment_attachments, false);
}

void on_remove_new_ticket_file(const AppContext& ctx, int index) {
    remove_at(ctx, &AppState::new_ticket_attachments, index);
}

void on_remove_comment_file(const AppContext& ctx, int index) {
    remove_at(ctx, &AppState::comment_attachments, index);
}

void on_paste_screenshot(const AppContext& ctx) {
    MainWindow* window = window_on_ui_thread(ctx.window);
    if (window == nullptr || !ctx.hooks || !ctx.hooks->clipboard) {
        return;
    }
    QImage image = ctx.hooks->clipboard->read_image();
    // A clipboard without a usable image is ignored without a message.
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        return;
    }
    const std::string stamp = screenshot_stamp(wall_clock_now(ctx));
    // The count and the type decide before anything is written; the size is the written
    // file's (finish_screenshot), which the pixels' count does not tell.
    const PendingAttachment candidate{.file_name = "screenshot-" + stamp + ".png"};
    // This early check spares encoding an image that would be refused anyway. It reserves no place
    // in the list, so finish_screenshot checks again.
    auto [policy, current] = with_state(ctx, [](AppState& state) {
        return std::pair(state.attachment_policy, state.new_ticket_attachments);
    });
    if (const PolicyCheck check = check_attachment_policy(policy, current, {candidate});
        check != PolicyCheck::accepted) {
        refuse(ctx, policy_check_text(check));
        return;
    }
    // The epoch is taken before the worker starts, so the result is tied to the session in which
    // the user pasted. The stamp is passed on so that the file gets the name just checked, apart
    // from a possible suffix.
    start_worker([ctx, epoch = current_epoch(ctx), image = std::move(image), stamp]() mutable {
        ScreenshotFile file = write_screenshot(image, stamp);
        // The closure owns the screenshot, so if it is destroyed without being run the file is
        // deleted with it.
        post_result(std::move(epoch), [ctx, file = std::move(file)](MainWindow& w) mutable {
            finish_screenshot(w, ctx, std::move(file));
        });
    });
}

// The handlers copy ctx at this point, so it must be complete and its window set.
void register_attachment_handlers(AppContext& ctx) {
    MainWindow::Handlers& h = ctx.window->handlers;
    h.add_new_ticket_file.install([ctx] { on_add_new_ticket_file(ctx); });
    h.add_comment_file.install([ctx] { on_add_comment_file(ctx); });
    h.remove_new_ticket_file.install([ctx](int index) { on_remove_new_ticket_file(ctx, index); });
    h.remove_comment_file.install([ctx](int index) { on_remove_comment_file(ctx, index); });
    h.paste_screenshot.install([ctx] { on_paste_screenshot(ctx); });
}

}  // namespace vozor::workflows
