// The pending files of the new-ticket form and the comment editor: the chooser,
// the portal's limits, removal and pasted screenshots.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "new_ticket_fixture.h"
#include "shell/user_session.h"
#include "workflows/attachment_intake.h"

namespace vozor::newticket_test {
namespace {

namespace fs = std::filesystem;

// Tests how files enter and leave the pending lists. A test makes real files in a scratch folder
// and offers them directly, through a fake chooser that answers when told to, or as an image on a
// fake clipboard; it then compares the pending list, the rows in the window and the dialog's text.
// Policy tests set the limits first and check that a refused batch leaves the list as it was.
// Screenshot tests also look at the disk, because a pasted image becomes a temporary file that is
// named by the fixture's clock and deleted with its row or at sign-out.
class AttachmentIntake : public NewTicketFixture {
protected:
    // 1 MB, "pdf, PNG;.jpg", at most two files.
    void set_small_policy() {
        PortalInfo info;
        info.attachment_max_file_size_mb = 1;
        // The list mixes both separators, a blank, capitals and a leading dot; scan.PDF, image.png
        // and photo.JPG must all pass under it.
        info.attachment_allowed_extensions = "pdf, PNG;.jpg";
        info.attachment_max_count = 2;
        set_policy(attachment_limits(info));
    }

    std::vector<std::string> screenshot_files() {
        std::vector<std::string> names;
        std::error_code error;
        // With the error_code overload a folder that does not exist yet gives an empty list and no
        // exception.
        for (const auto& entry : fs::directory_iterator(clipboard_folder(), error)) {
            names.push_back(entry.path().filename().string());
        }
        // Directory order is unspecified, so the names are sorted before a test compares them.
        std::sort(names.begin(), names.end());
        return names;
    }

    void paste(int width = 40, int height = 30) {
        clipboard->image = QImage(width, height, QImage::Format_RGBA8888);
        // A new QImage has uninitialised pixels, so they are filled before use.
        clipboard->image.fill(Qt::red);
        window.paste_screenshot();
        settle();
    }
};

TEST_F(AttachmentIntake, ThePolicyRefusesABatchWholeWithTheFirstProblem) {
    set_small_policy();
    struct Case {
        const char* name;
        std::vector<std::string> pending;  // added first, must pass
        std::vector<std::string> chosen;
        QString refusal;  // empty: accepted
    };
    const std::string pdf = make_file("scan.PDF");
    const std::string png = make_file("image.png");
    const std::string jpg = make_file("photo.JPG");
    // 1 MB is 1048576 bytes. A file of exactly that size passes and the next one, a byte longer,
    // is refused.
    const std::string at_limit = make_file("limit.pdf", 1048576);
    const std::string over = make_file("big.pdf", 1048577);
    const std::string tar = make_file("archive.tar.gz");
    const std::string readme = make_file("README");
    const std::string hidden = make_file(".hidden");
    const std::string upper = make_file("A.pdf");
    // These are two files only where the file system tells case apart; the last case depends on
    // it.
    const std::string lower = make_file("a.pdf");
    const QString size = QStringLiteral("Превышен разрешенный максимальный размер файла");
    const QString type = QStringLiteral("Неразрешенный тип файла");
    const QString count = QStringLiteral("Превышено максимальное количество файлов-вложений");
    const QString twice = QStringLiteral("Файл уже добавлен.");
    // The count comes first: with one file pending, README and big.pdf would make three, so the
    // limit of two is reported although one has no extension and the other is too large. A batch
    // of a good file and a bad one adds neither. The "/./" path is another spelling of scan.PDF
    // and counts as the same file.
    const std::vector<Case> cases = {
        {"types of any case and dot", {pdf}, {png}, {}},
        {"jpg", {}, {jpg, at_limit}, {}},
        {"one byte over", {}, {over}, size},
        {"last extension only", {}, {tar}, type},
        {"no extension", {}, {readme}, type},
        {"a leading dot is no extension", {}, {hidden}, type},
        {"third file", {pdf, png}, {jpg}, count},
        {"count before anything else", {pdf}, {readme, over}, count},
        {"one bad file refuses the batch", {}, {pdf, readme}, type},
        {"same file twice in one batch", {}, {pdf, pdf}, twice},
        {"same file again", {pdf}, {portal.scratch_folder() + "/./scan.PDF"}, twice},
        {"names differing in case are two files", {upper}, {lower}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Files left from the previous case would count towards the limit of two.
        reset_pending();
        if (!c.pending.empty()) {
            add_new_ticket_files(c.pending);
            ASSERT_EQ(pending_new_ticket_files().size(), c.pending.size());
        }
        add_new_ticket_files(c.chosen);
        if (c.refusal.isEmpty()) {
            EXPECT_EQ(dialog(), QString());
            EXPECT_EQ(pending_new_ticket_files().size(), c.pending.size() + c.chosen.size());
        } else {
            // dialog() gives title, message and button joined by " / ", and an empty string when
            // there is nothing to show.
            EXPECT_EQ(dialog(), QStringLiteral("Ошибка / ") + c.refusal + " / Понятно");
            EXPECT_EQ(pending_new_ticket_files().size(), c.pending.size());
        }
        // The window's rows must match the pending list after a refusal as well as after an
        // addition.
        EXPECT_EQ(window.new_ticket_file_rows_model().rows().size(),
                  pending_new_ticket_files().size());
        close_dialog();
    }
}

// The link has a path of its own but resolves to report.pdf, so adding it is refused as a repeat.
TEST_F(AttachmentIntake, TheDuplicateKeyIsTheCanonicalPath) {
    const std::string file = make_file("report.pdf");
    const std::string link = portal.scratch_folder() + "/link.pdf";
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
    add_new_ticket_files({file});
    add_new_ticket_files({link});
    EXPECT_EQ(dialog(), QStringLiteral("Ошибка / Файл уже добавлен. / Понятно"));

    // Without a path: name in lower case and size.
    const PendingAttachment unnamed{.file_name = " Shot.PNG ", .size_bytes = -5};
    // The name is trimmed and put in lower case, and a negative size counts as 0: " Shot.PNG "
    // with -5 gives "shot.png:0".
    EXPECT_EQ(workflows::attachment_duplicate_key(unnamed), "shot.png:0");
}

TEST_F(AttachmentIntake, ANameThatIsNotUtf8IsShownAsFileAndKeepsItsBytes) {
    const std::string path = make_file("otchet-\xEE\xF2\xF7\xE5\xF2.pdf", 2048);
    add_new_ticket_files({path});
    const auto pending = pending_new_ticket_files();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].file_name, "file");
    // native_path keeps the raw bytes, because only they name the file on disk.
    EXPECT_EQ(pending[0].native_path, path);
    // These three bytes are U+FFFD, the replacement character. The path field is valid text for
    // showing, but no longer names the file.
    EXPECT_NE(pending[0].path.find("\xEF\xBF\xBD"), std::string::npos);
    EXPECT_EQ(pending[0].size_bytes, 2048);
    const auto rows = window.new_ticket_file_rows_model().rows();
    ASSERT_EQ(rows.size(), 1u);
    // 2048 / 1024 gives 2, shown with one decimal.
    EXPECT_EQ(rows[0].size_text, QStringLiteral("2.0 КБ"));
}

TEST_F(AttachmentIntake, TheChooserAnswersLaterAndTheListIsReadAfresh) {
    set_small_policy();
    const std::string a = make_file("a.pdf");
    const std::string b = make_file("b.pdf");
    const std::string c = make_file("c.pdf");
    // Both requests are made before either is answered, and the answers then go to them one at a
    // time.
    window.add_new_ticket_file();
    window.add_new_ticket_file();
    EXPECT_EQ(chooser->asked_for_several, (std::vector<bool>{true, true}));
    EXPECT_EQ(pending_new_ticket_files().size(), 0u);
    chooser->answer({a, b});
    chooser->answer({c});  // chosen against an empty list, checked against two files
    EXPECT_EQ(
        dialog(),
        QStringLiteral("Ошибка / Превышено максимальное количество файлов-вложений / Понятно"));
    EXPECT_EQ(row_names(window.new_ticket_file_rows_model().rows()),
              (std::vector<QString>{"a.pdf", "b.pdf"}));

    // An answer that lands after "Выход" is dropped; so is a cancel.
    window.add_new_ticket_file();
    window.sign_out();
    chooser->answer({c});
    window.add_new_ticket_file();
    chooser->answer({});
    // The list held two files before the sign-out and is empty now: signing out cleared it, and
    // neither the late c.pdf nor the empty answer put anything back.
    EXPECT_TRUE(pending_new_ticket_files().empty());
}

TEST_F(AttachmentIntake, TheCommentEditorHasItsOwnListOfSingleFiles) {
    const std::string a = make_file("a.txt");
    const std::string b = make_file("b.txt");
    window.add_comment_file();
    chooser->answer({a});
    window.add_comment_file();
    chooser->answer({b});
    // The comment editor asks for one file at a time, where the new-ticket form asks for several.
    EXPECT_EQ(chooser->asked_for_several, (std::vector<bool>{false, false}));
    EXPECT_TRUE(pending_new_ticket_files().empty());
    EXPECT_EQ(row_names(window.comment_attachment_rows_model().rows()),
              (std::vector<QString>{"a.txt", "b.txt"}));
    window.add_comment_file();
    // Repeats are looked for in the editor's own list, which already holds a.txt.
    chooser->answer({a});
    EXPECT_EQ(dialog(), QStringLiteral("Ошибка / Файл уже добавлен. / Понятно"));

    window.remove_comment_file(0);
    ASSERT_EQ(window.comment_attachment_rows_model().rows().size(), 1u);
    // b.txt has moved up from position 1 to 0, and its id has moved with it.
    EXPECT_EQ(window.comment_attachment_rows_model().rows()[0].id, 0);
    workflows::clear_comment_attachments(window, ctx);
    EXPECT_TRUE(snapshot(*ctx.state).comment_attachments.empty());
    EXPECT_TRUE(window.comment_attachment_rows_model().rows().empty());
}

TEST_F(AttachmentIntake, RemovingRenumbersTheRowsAndBadPositionsChangeNothing) {
    add_new_ticket_files({make_file("a.pdf"), make_file("b.pdf"), make_file("c.pdf")});
    window.remove_new_ticket_file(0);
    const auto rows = window.new_ticket_file_rows_model().rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, QStringLiteral("b.pdf"));
    // A row's id is its position, the value a later removal passes back, so the remaining rows
    // have to be numbered again from 0.
    EXPECT_EQ(rows[0].id, 0);
    EXPECT_EQ(rows[1].id, 1);
    // One below the range, one just past the end of two rows, and one far past it.
    for (int bad : {-1, 2, 99}) {
        window.remove_new_ticket_file(bad);
        EXPECT_EQ(pending_new_ticket_files().size(), 2u) << bad;
    }
}

TEST_F(AttachmentIntake, AScreenshotGoesIntoThePrivateFolder) {
    // Moves the clock 7 ms on, which is the "007" in the names below.
    now += std::chrono::milliseconds(7);
    paste();
    EXPECT_EQ(dialog(), QStringLiteral("Информация / Скриншот добавлен / Понятно"));
    close_dialog();
    paste();  // the same millisecond
    // The second file of the same millisecond gets "-1". It sorts first because '-' comes before
    // '.' in ASCII.
    EXPECT_EQ(screenshot_files(), (std::vector<std::string>{"screenshot-20260201-120000-007-1.png",
                                                            "screenshot-20260201-120000-007.png"}));
    const auto pending = pending_new_ticket_files();
    ASSERT_EQ(pending.size(), 2u);
    // The pending list keeps the order of adding, so its first entry is the name without a suffix,
    // unlike in the sorted list above.
    EXPECT_EQ(pending[0].file_name, "screenshot-20260201-120000-007.png");
    EXPECT_EQ(pending[0].native_path, clipboard_folder() + "/" + pending[0].file_name);
    EXPECT_TRUE(pending[0].temporary);

    struct stat folder {};
    ASSERT_EQ(::stat(clipboard_folder().c_str(), &folder), 0);
    // The mask drops the file type and keeps the permission and special bits, so the comparison is
    // exact: the owner alone has access.
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    struct stat file {};
    ASSERT_EQ(::stat(pending[0].native_path.c_str(), &file), 0);
    EXPECT_EQ(file.st_mode & 07777, 0600u);
    EXPECT_EQ(pending[0].size_bytes, static_cast<std::int64_t>(file.st_size));
    // Reading the file back shows that the PNG is complete and kept its 40 by 30 size.
    QImage read(QString::fromStdString(pending[0].native_path));
    EXPECT_EQ(read.size(), QSize(40, 30));

    // Removing the row deletes the file; "Выход" deletes the rest.
    window.remove_new_ticket_file(0);
    // pending is a copy taken before the removal, so both paths can still be checked after their
    // rows are gone.
    EXPECT_FALSE(fs::exists(pending[0].native_path));
    EXPECT_TRUE(fs::exists(pending[1].native_path));
    window.sign_out();
    EXPECT_FALSE(fs::exists(pending[1].native_path));
}

TEST_F(AttachmentIntake, APlantedLinkIsNeitherFollowedNorReplaced) {
    paste();  // makes the folder
    close_dialog();
    const std::string target = make_file("victim.txt", 3);
    // The clock has not moved, so the first paste took "...-000.png" and "-1" is the name the next
    // paste would try.
    const std::string next = clipboard_folder() + "/screenshot-20260201-120000-000-1.png";
    ASSERT_EQ(::symlink(target.c_str(), next.c_str()), 0);
    paste();
    EXPECT_EQ(dialog(), QStringLiteral("Информация / Скриншот добавлен / Понятно"));
    // Still three bytes, so nothing was written through the link.
    EXPECT_EQ(fs::file_size(target), 3u);
    EXPECT_TRUE(fs::is_symlink(next));
    // The occupied name is passed over and the next number is taken.
    EXPECT_EQ(pending_new_ticket_files().back().file_name, "screenshot-20260201-120000-000-2.png");
}

// The refusal names the level of the path that failed the check, and why, in Russian.
TEST_F(AttachmentIntake, AFolderThatFailsTheCheckIsRefusedWithTheLevelAndTheReason) {
    const std::string elsewhere = portal.scratch_folder() + "/elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directories(runtime_dir + "/duduvodavorar");
    const struct {
        const char* what;
        // Kept as a function so that the condition is set up at the case's turn and not while the
        // table is built; both cases would otherwise be in force at once.
        std::function<void()> arrange;
        std::function<void()> undo;
        std::string message;
    } cases[] = {
        {"the folder is a link",
         [&] { ASSERT_EQ(::symlink(elsewhere.c_str(), clipboard_folder().c_str()), 0); },
         [&] { fs::remove(clipboard_folder()); },
         "каталог " + clipboard_folder() + ": ссылка вместо каталога"},
        {"others may write to a level above", [&] { ::chmod(runtime_dir.c_str(), 0777); },
         [&] { ::chmod(runtime_dir.c_str(), 0700); },
         "каталог " + runtime_dir + ": в каталог могут писать другие пользователи"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        paste();
        EXPECT_EQ(dialog(), QStringLiteral("Ошибка / Не удалось сохранить скриншот: ") +
                                QString::fromStdString(c.message) + QStringLiteral(" / Понятно"));
        close_dialog();
        // Undone before the next case, so that each refusal has a single cause.
        c.undo();
        // With a link in the folder's place, a screenshot written through it would have landed
        // here.
        EXPECT_TRUE(fs::is_empty(elsewhere));
        EXPECT_TRUE(pending_new_ticket_files().empty());
    }
}

// A screenshot is judged by its PNG, not by its pixels' four bytes each: a large screen's
// screenshot goes in under a limit its pixels pass, and a PNG over the limit is refused once
// written, leaving no file.
TEST_F(AttachmentIntake, AScreenshotIsJudgedByItsFile) {
    const struct {
        const char* what;
        QSize size;
        QRect noise;  // filled with random bytes, the rest with flat colours
        std::int64_t limit_mb;
        QString dialog;
    } cases[] = {
        {"2560 x 1440, 14.7 MB of pixels",
         {2560, 1440},
         {300, 200, 1000, 600},
         10,
         QStringLiteral("Информация / Скриншот добавлен / Понятно")},
        {"a PNG over the limit",
         {700, 500},
         {0, 0, 700, 500},
         1,
         QStringLiteral("Ошибка / Превышен разрешенный максимальный размер файла / Понятно")},
    };
    // A fixed seed gives the same noise on every run, so the sizes of the PNGs do not vary from
    // run to run through the data.
    std::mt19937 random(66);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset_pending();
        PortalInfo info;
        info.attachment_max_file_size_mb = c.limit_mb;
        set_policy(attachment_limits(info));
        QImage image(c.size, QImage::Format_RGBA8888);
        image.fill(QColor(240, 240, 240));
        // One blue line in every forty on a plain ground; flat areas like these compress to very
        // little.
        for (int y = 0; y < c.size.height(); y += 40) {
            for (int x = 0; x < c.size.width(); ++x) {
                image.setPixelColor(x, y, QColor(30, 90, 160));
            }
        }
        for (int y = c.noise.top(); y <= c.noise.bottom(); ++y) {
            // The format has four bytes to a pixel, so a line can be filled one 32-bit word at a
            // time.
            auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
            for (int x = c.noise.left(); x <= c.noise.right(); ++x) {
                // Random bytes hardly compress. 700 x 500 x 4 is 1400000 bytes of noise, over the
                // 1048576 limit, while 1000 x 600 x 4 is 2400000, well under 10485760.
                line[x] = static_cast<std::uint32_t>(random());
            }
        }
        clipboard->image = image;
        window.paste_screenshot();
        settle();
        EXPECT_EQ(dialog(), c.dialog);
        close_dialog();
        const std::int64_t limit = c.limit_mb * 1048576;
        const auto pending = pending_new_ticket_files();
        // The expected title decides which checks apply; a refused case has no pending file to
        // examine.
        if (c.dialog.startsWith(QStringLiteral("Ошибка"))) {
            EXPECT_TRUE(pending.empty());
            EXPECT_TRUE(screenshot_files().empty());
            continue;
        }
        ASSERT_EQ(pending.size(), 1u);
        // Confirms that the case tests what it claims: 2560 x 1440 x 4 is 14745600 bytes of
        // pixels, above the limit of 10485760 that the file itself must meet.
        EXPECT_GT(std::int64_t{c.size.width()} * c.size.height() * 4, limit);
        EXPECT_LE(pending[0].size_bytes, limit);
        EXPECT_EQ(QImage(QString::fromStdString(pending[0].native_path)).size(), c.size);
    }
}

TEST_F(AttachmentIntake, NoImageOnTheClipboardDoesNothing) {
    // A null image stands for a clipboard without a picture. The paste then ends in silence,
    // without even an error dialog.
    clipboard->image = QImage();
    window.paste_screenshot();
    settle();
    EXPECT_EQ(dialog(), QString());
    EXPECT_TRUE(pending_new_ticket_files().empty());
}

}  // namespace
}  // namespace vozor::newticket_test
