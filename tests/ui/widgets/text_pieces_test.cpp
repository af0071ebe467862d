// What a screen reader gets when it asks a TextField's or a TextArea's
// input for the character, word, sentence, line, paragraph or whole text
// at, before and after every offset, for the attribute run there, for the
// caret, the selection and the text between two offsets, for a character's
// box and for the character at a point: asked of the interface the
// accessibility factory makes for the real inputs. Offsets and counts are in
// characters (code points), as AT-SPI counts them. Each question runs under
// a watchdog: one that never returns ends the run with its name.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/QQmlExtensionPlugin>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/fonts.h"
#include "widgets/access/accessibility.h"
#include "widgets/access/text_offsets.h"

// Compares the answers of Qt accessibility text interfaces with answers worked out independently.
// In the table-driven test each Case splits a text into Pieces per boundary, expected() turns the
// pieces and an offset into the right Answer, and the TextPieces fixture puts the text into a live
// QML input and asks the interface the same question. Other tests measure against the input
// itself: its caret and selection properties and its caret rectangles. Two counts run side by
// side: the QML inputs count UTF-16 units and the interface counts code points, so 👍 is two of the
// former and one of the latter. main() has to install the accessibility factory before the first
// fixture is built.
Q_IMPORT_QML_PLUGIN(Vozor_WidgetsPlugin)

namespace {

using Boundary = QAccessible::TextBoundaryType;

// Aborts the process, naming the question, when a question takes longer
// than any answer could.
class Watchdog {
public:
    // The thread starts in the initialiser list and at once uses the mutex, the condition and the
    // flags. That works only because thread_ is declared last, so the others are already
    // constructed.
    Watchdog()
        : thread_([this] {
              std::unique_lock lock(mutex_);
              while (!stop_) {
                  if (!question_) {
                      wake_.wait(lock);
                      continue;
                  }
                  // A copy is needed because run() may replace question_ while wait_for has the
                  // mutex released.
                  const std::string asked = *question_;
                  // Aborting takes three things at once: 20 seconds without a wake-up, a question
                  // still open, and the same one the wait began with. If it was answered just as
                  // time ran out, question_ is empty or names a later one, and the loop begins a
                  // new wait.
                  if (wake_.wait_for(lock, bound) == std::cv_status::timeout && question_ &&
                      *question_ == asked) {
                      std::fprintf(stderr, "FAIL: %s did not return\n", asked.c_str());
                      std::fflush(stderr);
                      std::abort();
                  }
              }
          }) {}
    // stop_ is set under the mutex so that the thread cannot miss it between its check and its
    // wait. The join comes before the members are destroyed, as the thread still uses them.
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    // Calls ask on the calling thread, between setting question_ and clearing it, and passes its
    // result on, so ask must return a value. The mutex is not held during the call: wait_for has
    // to take it again before it can report a timeout, so a hung ask holding it would never be
    // noticed.
    template <typename Ask>
    auto run(const std::string& question, Ask ask) {
        {
            std::lock_guard lock(mutex_);
            // The running number tells apart two questions with the same wording. Without it a
            // repeated question could be taken for the earlier one still running and be cut short
            // by that one's clock.
            question_ = question + " #" + std::to_string(++count_);
        }
        wake_.notify_all();
        auto answer = ask();
        {
            std::lock_guard lock(mutex_);
            question_.reset();
        }
        wake_.notify_all();
        return answer;
    }

private:
    static constexpr std::chrono::seconds bound{20};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<std::string> question_;
    unsigned long count_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

// One reply of the interface: the text and its range in code points, start included, end excluded.
// The last letter of "ivanov" is 5..6. Comparing all three fields makes a wrong range fail just as
// a wrong text does.
struct Answer {
    QString text;
    int start = 0;
    int end = 0;
    bool operator==(const Answer&) const = default;
};

// Lets a failed EXPECT_EQ print both answers readably, as in "v" 5..6.
std::ostream& operator<<(std::ostream& out, const Answer& a) {
    return out << '"' << a.text.toStdString() << "\" " << a.start << ".." << a.end;
}

// The switch has no default, so a compiler can warn about an unhandled boundary type; the return
// after it covers values outside the enumeration.
const char* boundary_name(Boundary boundary) {
    switch (boundary) {
        case QAccessible::CharBoundary:
            return "char";
        case QAccessible::WordBoundary:
            return "word";
        case QAccessible::SentenceBoundary:
            return "sentence";
        case QAccessible::LineBoundary:
            return "line";
        case QAccessible::ParagraphBoundary:
            return "paragraph";
        case QAccessible::NoBoundary:
            return "none";
    }
    return "?";
}

// The order matters: ask() uses the value as an index into its list of method names, so the two
// must stay in step.
enum class Side { At, Before, After };

// The pieces a text falls into for one boundary, written out, and whether
// an empty piece stands at the end (nothing is there: a character at the
// end, a line after a final '\n').
struct Pieces {
    // The pieces must join to exactly the text under test, in order and without gaps, because
    // expected() finds them by running offsets. check_all() asserts this before it uses them.
    Boundary boundary;
    QStringList pieces;
    bool empty_tail = false;
};

// What a screen reader should get at `offset`, from the pieces: the piece
// that holds the offset; at the end the last piece; nothing before the
// first or after the last; -1 .. -1 outside the text.
Answer expected(const Pieces& p, int length, int offset, Side side) {
    if (offset < 0 || offset > length) {
        return {QString(), -1, -1};
    }
    // An empty text has one valid offset, 0, and gives 0..0 for each side. Leaving here also keeps
    // the code below from indexing an empty list.
    if (length == 0) {
        return {QString(), 0, 0};
    }
    QList<Answer> all;
    int at = 0;
    for (const QString& piece : p.pieces) {
        // Ranges come from adding up code points, not QString sizes: "a👍b" by character gives
        // 0..1, 1..2 and 2..3, though the emoji fills two UTF-16 units.
        all.append({piece, at, at + vozor::char_count(piece)});
        at += vozor::char_count(piece);
    }
    if (p.empty_tail) {
        all.append({QString(), length, length});
    }
    // This start value serves the offset at the end, which lies in no half-open range and falls to
    // the last entry, be it a piece or the empty tail. For "ivanov" at 6 that is "ivanov" 0..6 by
    // word and the empty 6..6 by character.
    qsizetype index = all.size() - 1;
    if (offset < length) {
        index = 0;
        // An offset inside a longer piece finds the whole piece: in "Ок 👍🏽 да" by character, both
        // 3 and 4 give the emoji 3..5. The loop ends because the pieces cover each offset below
        // length.
        while (!(all[index].start <= offset && offset < all[index].end)) {
            ++index;
        }
    }
    switch (side) {
        case Side::At:
            return all[index];
        case Side::Before:
            // Neighbours are counted from the entry found, at the end of the text too. In "Hello,
            // world. Bye!" offset 18 belongs to the word "Bye!", so the word before is "world. "
            // 7..14; by character 18 is the empty tail, and before it stands "!" 17..18.
            return index > 0 ? all[index - 1] : Answer{QString(), 0, 0};
        case Side::After:
            return index + 1 < all.size() ? all[index + 1] : Answer{QString(), length, length};
    }
    return {};
}

// A text of characters that are each a piece of their own.
QStringList chars(const QString& text) {
    QStringList out;
    // toUcs4 joins surrogate pairs, so 👍 comes out as one piece. A skin tone, a joiner or a
    // combining mark would be parted from its base, so texts that hold them list their characters
    // by hand.
    for (const char32_t c : text.toUcs4()) {
        out.append(QString::fromUcs4(&c, 1));
    }
    return out;
}

// A text that one kind of input would alter has to be kept from it, as check_all() compares the
// character count after setting the text.
enum class In { Both, Area, Field };

// Only the boundaries listed in pieces are asked about, so a case may leave some out.
struct Case {
    const char* label;
    QString text;
    In in;  // the inputs that hold it
    std::vector<Pieces> pieces;
};

std::vector<Case> cases() {
    const QString emoji = QStringLiteral("Ок 👍🏽 да");
    // Sizes that matter for the offsets: thumb is 2 code points in 4 UTF-16 units, family 5 in 8,
    // each flag 2 in 4, and the keycap 3 in 3.
    const QString thumb = QStringLiteral("👍🏽");          // a surrogate pair and a modifier
    const QString family = QStringLiteral("👨\u200D👩\u200D👧");  // joined by ZWJs
    const QString ru = QStringLiteral("🇷🇺");                   // two regional indicators
    const QString kz = QStringLiteral("🇰🇿");
    const QString keycap = QStringLiteral("1\uFE0F\u20E3");  // a variation selector, a mark
    const QString scripts = QStringLiteral("ก😀 क्ष👍 x");
    // The two flags touch, so four regional indicators stand in a row and have to be paired from
    // the left; pairing from the second one would give a wrong flag and two loose halves.
    const QString joined = QStringLiteral("ก") + family + ru + kz + u' ' + keycap;
    const QString joins = QStringLiteral("Мы ") + family + QStringLiteral(" из ") + ru + kz;
    const QString stress = QStringLiteral("За\u0301мок и\u0306 e\u0301\u0323");
    const QString marked = QStringLiteral("e\u0301");  // a letter and its mark
    const QString space = QStringLiteral("\u200B");    // a zero-width space, a format character
    const QString spaced = marked + space + QStringLiteral("\u0301") + family;
    const QString separated = marked + QStringLiteral("\u2028\u0301\u2029\u0301");
    // A piece keeps what trails it: a word holds the spaces or line breaks after it, so that the
    // pieces join back to the text. In the case "lines", "вторая\n\n" is one word, while by line
    // its second '\n' is a line of its own, 21..22.
    return {
        {"latin word",
         QStringLiteral("ivanov"),
         In::Both,
         {{QAccessible::CharBoundary, chars(QStringLiteral("ivanov")), true},
          {QAccessible::WordBoundary, {QStringLiteral("ivanov")}},
          {QAccessible::SentenceBoundary, {QStringLiteral("ivanov")}},
          {QAccessible::LineBoundary, {QStringLiteral("ivanov")}},
          {QAccessible::ParagraphBoundary, {QStringLiteral("ivanov")}},
          {QAccessible::NoBoundary, {QStringLiteral("ivanov")}}}},
        {"latin sentences",
         QStringLiteral("Hello, world. Bye!"),
         In::Both,
         {{QAccessible::CharBoundary, chars(QStringLiteral("Hello, world. Bye!")), true},
          {QAccessible::WordBoundary,
           {QStringLiteral("Hello, "), QStringLiteral("world. "), QStringLiteral("Bye!")}},
          {QAccessible::SentenceBoundary,
           {QStringLiteral("Hello, world. "), QStringLiteral("Bye!")}},
          {QAccessible::LineBoundary, {QStringLiteral("Hello, world. Bye!")}},
          {QAccessible::ParagraphBoundary, {QStringLiteral("Hello, world. Bye!")}},
          {QAccessible::NoBoundary, {QStringLiteral("Hello, world. Bye!")}}}},
        {"email",
         QStringLiteral("ivanov@romashka.ru"),
         In::Both,
         // Split at the dot as Qt's word breaking splits it, and Ctrl+Right with it.
         {{QAccessible::WordBoundary,
           {QStringLiteral("ivanov@"), QStringLiteral("romashka."), QStringLiteral("ru")}},
          {QAccessible::LineBoundary, {QStringLiteral("ivanov@romashka.ru")}},
          {QAccessible::NoBoundary, {QStringLiteral("ivanov@romashka.ru")}}}},
        {"cyrillic",
         QStringLiteral("Иванов Иван Петрович"),
         In::Both,
         {{QAccessible::CharBoundary, chars(QStringLiteral("Иванов Иван Петрович")), true},
          {QAccessible::WordBoundary,
           {QStringLiteral("Иванов "), QStringLiteral("Иван "), QStringLiteral("Петрович")}},
          {QAccessible::SentenceBoundary, {QStringLiteral("Иванов Иван Петрович")}},
          {QAccessible::LineBoundary, {QStringLiteral("Иванов Иван Петрович")}},
          {QAccessible::ParagraphBoundary, {QStringLiteral("Иванов Иван Петрович")}},
          {QAccessible::NoBoundary, {QStringLiteral("Иванов Иван Петрович")}}}},
        {"emoji with a skin tone",
         emoji,
         In::Both,
         {{QAccessible::CharBoundary,
           {QStringLiteral("О"), QStringLiteral("к"), QStringLiteral(" "), thumb,
            QStringLiteral(" "), QStringLiteral("д"), QStringLiteral("а")},
           true},
          {QAccessible::WordBoundary, {QStringLiteral("Ок ") + thumb + u' ', QStringLiteral("да")}},
          {QAccessible::SentenceBoundary, {emoji}},
          {QAccessible::LineBoundary, {emoji}},
          {QAccessible::NoBoundary, {emoji}}}},
        {"emoji between letters",
         QStringLiteral("a👍b cd Иван"),
         In::Both,
         {{QAccessible::CharBoundary, chars(QStringLiteral("a👍b cd Иван")), true},
          {QAccessible::WordBoundary,
           {QStringLiteral("a👍"), QStringLiteral("b "), QStringLiteral("cd "),
            QStringLiteral("Иван")}},
          {QAccessible::LineBoundary, {QStringLiteral("a👍b cd Иван")}},
          {QAccessible::NoBoundary, {QStringLiteral("a👍b cd Иван")}}}},
        {"a ZWJ family and flags",
         joins,
         In::Both,
         {{QAccessible::CharBoundary,
           {QStringLiteral("М"), QStringLiteral("ы"), QStringLiteral(" "), family,
            QStringLiteral(" "), QStringLiteral("и"), QStringLiteral("з"), QStringLiteral(" "), ru,
            kz},
           true},
          {QAccessible::WordBoundary,
           {QStringLiteral("Мы ") + family + u' ', QStringLiteral("из ") + ru + kz}},
          {QAccessible::NoBoundary, {joins}}}},
        // Qt 6.4's grapheme finder breaks at every UTF-16 unit after a letter of these scripts.
        {"Thai and Devanagari letters before emoji",
         scripts,
         In::Both,
         {{QAccessible::CharBoundary,
           {QStringLiteral("ก"), QStringLiteral("😀"), QStringLiteral(" "), QStringLiteral("क्ष"),
            QStringLiteral("👍"), QStringLiteral(" "), QStringLiteral("x")},
           true},
          {QAccessible::WordBoundary,
           {QStringLiteral("ก😀 "), QStringLiteral("क्ष👍 "), QStringLiteral("x")}},
          {QAccessible::NoBoundary, {scripts}}}},
        {"a Thai letter before a family, flags and a keycap",
         joined,
         In::Both,
         {{QAccessible::CharBoundary,
           {QStringLiteral("ก"), family, ru, kz, QStringLiteral(" "), keycap},
           true},
          {QAccessible::NoBoundary, {joined}}}},
        // A TextEdit keeps the LF alone.
        {"CR LF after a Thai letter",
         QStringLiteral("ก\r\n"),
         In::Field,
         {{QAccessible::CharBoundary, {QStringLiteral("ก"), QStringLiteral("\r\n")}, true},
          {QAccessible::ParagraphBoundary, {QStringLiteral("ก\r\n")}, true},
          {QAccessible::NoBoundary, {QStringLiteral("ก\r\n")}}}},
        {"combining marks",
         stress,
         In::Both,
         {{QAccessible::CharBoundary,
           {QStringLiteral("З"), QStringLiteral("а\u0301"), QStringLiteral("м"),
            QStringLiteral("о"), QStringLiteral("к"), QStringLiteral(" "),
            QStringLiteral("и\u0306"), QStringLiteral(" "), QStringLiteral("e\u0301\u0323")},
           true},
          {QAccessible::WordBoundary,
           {QStringLiteral("За\u0301мок "), QStringLiteral("и\u0306 "),
            QStringLiteral("e\u0301\u0323")}},
          {QAccessible::NoBoundary, {stress}}}},
        // After a control a character ends, whatever follows: a mark stands alone there.
        {"a mark after a zero-width space",
         spaced,
         In::Both,
         {{QAccessible::CharBoundary, {marked, space, QStringLiteral("\u0301"), family}, true},
          {QAccessible::NoBoundary, {spaced}}}},
        // A TextEdit reads a line or paragraph separator as '\n'.
        {"a mark after a line and a paragraph separator",
         separated,
         In::Field,
         {{QAccessible::CharBoundary,
           {marked, QStringLiteral("\u2028"), QStringLiteral("\u0301"), QStringLiteral("\u2029"),
            QStringLiteral("\u0301")},
           true},
          {QAccessible::NoBoundary, {separated}}}},
        {"lines",
         QStringLiteral("Первая строка\nвторая\n\nконец"),
         In::Area,
         {{QAccessible::CharBoundary, chars(QStringLiteral("Первая строка\nвторая\n\nконец")),
           true},
          {QAccessible::WordBoundary,
           {QStringLiteral("Первая "), QStringLiteral("строка\n"), QStringLiteral("вторая\n\n"),
            QStringLiteral("конец")}},
          {QAccessible::SentenceBoundary,
           {QStringLiteral("Первая строка\n"), QStringLiteral("вторая\n"), QStringLiteral("\n"),
            QStringLiteral("конец")}},
          {QAccessible::LineBoundary,
           {QStringLiteral("Первая строка\n"), QStringLiteral("вторая\n"), QStringLiteral("\n"),
            QStringLiteral("конец")}},
          {QAccessible::ParagraphBoundary,
           {QStringLiteral("Первая строка\n"), QStringLiteral("вторая\n"), QStringLiteral("\n"),
            QStringLiteral("конец")}},
          {QAccessible::NoBoundary, {QStringLiteral("Первая строка\nвторая\n\nконец")}}}},
        {"final line break",
         QStringLiteral("да\n"),
         In::Area,
         {{QAccessible::WordBoundary, {QStringLiteral("да\n")}},
          {QAccessible::LineBoundary, {QStringLiteral("да\n")}, true},
          {QAccessible::ParagraphBoundary, {QStringLiteral("да\n")}, true},
          {QAccessible::NoBoundary, {QStringLiteral("да\n")}}}},
        {"empty",
         QString(),
         In::Both,
         {{QAccessible::CharBoundary, {}, true},
          {QAccessible::WordBoundary, {}},
          {QAccessible::SentenceBoundary, {}},
          {QAccessible::LineBoundary, {}},
          {QAccessible::ParagraphBoundary, {}},
          {QAccessible::NoBoundary, {}}}},
    };
}

QString pieces_text(const Pieces& p) {
    return p.pieces.join(QString());
}

class TextPieces : public ::testing::Test {
protected:
    void SetUp() override {
        engine_ = std::make_unique<QQmlEngine>();
        // The widgets module is linked into the program by the plugin import at the top, so the
        // engine is pointed at the resource root to find Vozor.Widgets.
        engine_->addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(engine_.get());
        component.setData(R"(
            import QtQuick
            import Vozor.Widgets
            Window {
                width: 400; height: 400; visible: true
                TextField { objectName: "field"; width: 300 }
                TextArea { objectName: "area"; y: 40; width: 300; height: 200 }
                TextArea { objectName: "narrow"; y: 250; width: 90; height: 140 }
            })",
                          QUrl());
        // create() hands over ownership, which window_ takes. A QML error or a root that is not a
        // window leaves window_ null, and the assertion prints the component's errors.
        window_.reset(qobject_cast<QQuickWindow*>(component.create()));
        ASSERT_TRUE(window_) << component.errorString().toStdString();
    }

    // Searches in two steps because the inner item is called "input" in each holder. Gives null
    // when either is absent, so callers assert on the result.
    QQuickItem* input(const char* holder) const {
        auto* outer = window_->findChild<QQuickItem*>(QString::fromLatin1(holder));
        return outer != nullptr ? outer->findChild<QQuickItem*>(QStringLiteral("input")) : nullptr;
    }

    // The interface belongs to Qt's accessibility cache and must not be deleted by the caller.
    // Null means that the item has no interface or that it offers no text.
    static QAccessibleTextInterface* text_of(QQuickItem* item) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(item);
        return face != nullptr ? face->textInterface() : nullptr;
    }

    Answer ask(QAccessibleTextInterface* text, const std::string& where, int offset,
               Boundary boundary, Side side) {
        static const char* const names[] = {"textAtOffset", "textBeforeOffset", "textAfterOffset"};
        const std::string question = std::string(names[static_cast<int>(side)]) + "(" +
                                     std::to_string(offset) + ", " + boundary_name(boundary) +
                                     ") on " + where;
        return watchdog_.run(question, [&] {
            Answer a;
            switch (side) {
                case Side::At:
                    a.text = text->textAtOffset(offset, boundary, &a.start, &a.end);
                    break;
                case Side::Before:
                    a.text = text->textBeforeOffset(offset, boundary, &a.start, &a.end);
                    break;
                case Side::After:
                    a.text = text->textAfterOffset(offset, boundary, &a.start, &a.end);
                    break;
            }
            return a;
        });
    }

    // The attribute string goes into text, so that the run can be compared as an Answer; these
    // plain texts are expected to give an empty string.
    Answer run_at(QAccessibleTextInterface* text, const std::string& where, int offset) {
        return watchdog_.run("attributes(" + std::to_string(offset) + ") on " + where, [&] {
            Answer a;
            a.text = text->attributes(offset, &a.start, &a.end);
            return a;
        });
    }

    // Every question at every offset from 0 to past the end, -1 (the
    // length) and -2 (the caret, put at character `caret`).
    void check_all(QQuickItem* item, const char* kind, const Case& c, int caret) {
        QAccessibleTextInterface* text = text_of(item);
        ASSERT_NE(text, nullptr) << kind;
        item->setProperty("text", c.text);
        // Set after the text, since the caret can only stand within what the input already holds.
        // The property counts UTF-16 units, so character 8, the end of "Ок 👍🏽 да", becomes 10.
        item->setProperty("cursorPosition", vozor::chars_to_units(c.text, caret));
        const int length = vozor::char_count(c.text);
        ASSERT_EQ(text->characterCount(), length) << c.label;
        const std::string where = std::string(kind) + " \"" + c.text.toStdString() + "\"";
        for (const Pieces& p : c.pieces) {
            ASSERT_TRUE(pieces_text(p) == c.text) << c.label << ' ' << boundary_name(p.boundary);
            for (int offset = -2; offset <= length + 2; ++offset) {
                // expected() knows only plain offsets, so the two special ones are translated
                // first. For "ivanov" with the caret at 6, -2 and -1 both mean 6, while 7 and 8
                // stay as they are and must give -1..-1.
                const int meant = offset == -1 ? length : offset == -2 ? caret : offset;
                for (const Side side : {Side::At, Side::Before, Side::After}) {
                    EXPECT_EQ(ask(text, where, offset, p.boundary, side),
                              expected(p, length, meant, side))
                        << where << ' ' << boundary_name(p.boundary) << " side "
                        << static_cast<int>(side) << " offset " << offset;
                }
            }
        }
        // No attributes: one run over the whole text, wherever it is asked.
        for (int offset = -2; offset <= length + 2; ++offset) {
            // -2 and -1 count as inside, as they stand for the caret and the length; the first
            // offset outside is length + 1. An empty text has the run 0..0.
            const bool inside = offset >= -2 && offset <= length;
            const Answer run = inside ? Answer{QString(), 0, length} : Answer{QString(), -1, -1};
            EXPECT_EQ(run_at(text, where, offset), run) << where << " attributes at " << offset;
        }
    }

    Watchdog watchdog_;
    std::unique_ptr<QQmlEngine> engine_;
    // Declared after engine_ so that it is destroyed first: QML objects should go before the
    // engine they run in.
    std::unique_ptr<QQuickWindow> window_;
};

TEST_F(TextPieces, EveryQuestionOfAFieldAndAnAreaIsAnsweredByThePieceThatHoldsTheOffset) {
    QQuickItem* field = input("field");
    QQuickItem* area = input("area");
    ASSERT_NE(field, nullptr);
    ASSERT_NE(area, nullptr);
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.label);
        // The caret at the end, where a user who typed leaves it.
        if (c.in != In::Area) {
            check_all(field, "TextField", c, vozor::char_count(c.text));
        }
        if (c.in != In::Field) {
            check_all(area, "TextArea", c, vozor::char_count(c.text));
        }
    }
}

// The answers a screen reader relies on, spelled out: the word at the end
// of a field is the last word, the attribute run there the whole value, and
// an emoji is one character, whole, with the letters after it where they
// stand.
TEST_F(TextPieces, TheLastWordAndAWholeEmojiAreReadAtTheirEnds) {
    QQuickItem* field = input("field");
    ASSERT_NE(field, nullptr);
    QAccessibleTextInterface* text = text_of(field);
    ASSERT_NE(text, nullptr);
    field->setProperty("text", QStringLiteral("ivanov"));
    // Offset 6 lies behind the last letter. By word it still belongs to "ivanov"; by character
    // nothing stands there, and "v" is the one before.
    EXPECT_EQ(ask(text, "ivanov", 6, QAccessible::WordBoundary, Side::At),
              (Answer{QStringLiteral("ivanov"), 0, 6}));
    EXPECT_EQ(ask(text, "ivanov", 6, QAccessible::CharBoundary, Side::Before),
              (Answer{QStringLiteral("v"), 5, 6}));
    EXPECT_EQ(ask(text, "ivanov", 6, QAccessible::CharBoundary, Side::At),
              (Answer{QString(), 6, 6}));
    EXPECT_EQ(run_at(text, "ivanov", 6), (Answer{QString(), 0, 6}));
    field->setProperty("text", QStringLiteral("a👍b"));
    // The text has four UTF-16 units but three characters, so "b" is unit 3 and character 2.
    // Mixing the counts would cut the emoji in half or name the wrong neighbour.
    EXPECT_EQ(text->characterCount(), 3);
    EXPECT_EQ(ask(text, "a👍b", 1, QAccessible::CharBoundary, Side::At),
              (Answer{QStringLiteral("👍"), 1, 2}));
    EXPECT_EQ(ask(text, "a👍b", 2, QAccessible::CharBoundary, Side::At),
              (Answer{QStringLiteral("b"), 2, 3}));
    EXPECT_EQ(ask(text, "a👍b", 2, QAccessible::CharBoundary, Side::Before),
              (Answer{QStringLiteral("👍"), 1, 2}));
}

// The caret, the selection and the text between two offsets count
// characters both ways: what a screen reader sets it reads back, and the
// input holds the same text before the caret and in the selection.
TEST_F(TextPieces, TheCaretTheSelectionAndTheTextBetweenOffsetsCountCharacters) {
    const QString family = QStringLiteral("👨\u200D👩\u200D👧");
    // In characters: "a" 0, the thumb 1, "b" 2, a space 3, the family 4 to 8, a space 9 and "Иван"
    // 10 to 13, which makes 14. In UTF-16 units the length is 18.
    const QString value = QStringLiteral("a👍b ") + family + QStringLiteral(" Иван");
    struct Range {
        int from;
        int to;
        QString text;
    };
    const std::vector<Range> ranges = {
        {0, 1, QStringLiteral("a")},      {1, 2, QStringLiteral("👍")},
        {2, 3, QStringLiteral("b")},      {4, 9, family},
        {10, 14, QStringLiteral("Иван")}, {0, 14, value},
    };
    for (const char* holder : {"field", "area"}) {
        SCOPED_TRACE(holder);
        QQuickItem* item = input(holder);
        ASSERT_NE(item, nullptr);
        QAccessibleTextInterface* text = text_of(item);
        ASSERT_NE(text, nullptr);
        item->setProperty("text", value);
        ASSERT_EQ(text->characterCount(), 14);
        // Moved and selected by the user: after the emoji, the emoji selected.
        item->setProperty("cursorPosition", 3);
        EXPECT_EQ(text->cursorPosition(), 2);
        // select takes UTF-16 units: 1 to 3 spans both halves of the emoji, which the interface
        // must report as characters 1 to 2.
        QMetaObject::invokeMethod(item, "select", Q_ARG(int, 1), Q_ARG(int, 3));
        // Starting from -1 shows up a call to selection() that fills in nothing.
        int from = -1;
        int to = -1;
        text->selection(0, &from, &to);
        EXPECT_EQ(text->selectionCount(), 1);
        EXPECT_EQ(std::pair(from, to), std::pair(1, 2));
        for (const Range& range : ranges) {
            SCOPED_TRACE(range.text.toStdString());
            EXPECT_EQ(text->text(range.from, range.to), range.text);
            // Now characters go in through the interface. The input's own selectedText shows where
            // they landed, so the same slip in setting and in reading back cannot cancel out
            // unnoticed.
            text->setSelection(0, range.from, range.to);
            EXPECT_EQ(item->property("selectedText").toString(), range.text);
            text->selection(0, &from, &to);
            EXPECT_EQ(std::pair(from, to), std::pair(range.from, range.to));
            text->setCursorPosition(range.to);
            EXPECT_EQ(text->cursorPosition(), range.to);
            // Cuts the value at the caret's unit position. For the range 1 to 2 the caret is at
            // character 2 and unit 3, and left(3) is "a👍", which text(0, 2) must give as well.
            EXPECT_EQ(value.left(item->property("cursorPosition").toInt()),
                      text->text(0, range.to));
        }
    }
}

// A character's box runs from its leading to its trailing edge on its line,
// as the input draws it (where the caret stands before and after it), and
// the point in its middle names it: in a field and on every line of a
// wrapped area, each character of an emoji sequence giving the whole one.
TEST_F(TextPieces, ACharactersBoxCoversItAndThePointInItsMiddleNamesIt) {
    // One entry per character as a reader sees it, so that the loop below puts the caret only at
    // the edges of whole characters. An entry holds one to five code points.
    const QStringList sentence = {
        QStringLiteral("П"),       QStringLiteral("р"), QStringLiteral("и"),
        QStringLiteral("н"),       QStringLiteral("т"), QStringLiteral("е"),
        QStringLiteral("р"),       QStringLiteral(" "), QStringLiteral("👍🏽"),
        QStringLiteral(" "),       QStringLiteral("в"), QStringLiteral(" "),
        QStringLiteral("к"),       QStringLiteral("а"), QStringLiteral("б"),
        QStringLiteral("и"),       QStringLiteral("н"), QStringLiteral("е"),
        QStringLiteral("т"),       QStringLiteral("е"), QStringLiteral(" "),
        QStringLiteral("2"),       QStringLiteral("1"), QStringLiteral("4"),
        QStringLiteral(" "),       QStringLiteral("a"), QStringLiteral("👍"),
        QStringLiteral("b"),       QStringLiteral(" "), QStringLiteral("👨\u200D👩\u200D👧"),
        QStringLiteral(","),       QStringLiteral(" "), QStringLiteral("З"),
        QStringLiteral("а\u0301"), QStringLiteral("м"), QStringLiteral("о"),
        QStringLiteral("к"),       QStringLiteral("."), QStringLiteral(" ")};
    for (const char* holder : {"field", "narrow"}) {
        SCOPED_TRACE(holder);
        QQuickItem* item = input(holder);
        ASSERT_NE(item, nullptr);
        QAccessibleTextInterface* text = text_of(item);
        ASSERT_NE(text, nullptr);
        const bool wrapped = std::string(holder) == "narrow";
        QStringList graphemes = sentence;
        // The sentence twice in a row gives the narrow area a long paragraph to wrap. The '\n'
        // adds a hard break, and the third copy has to be found after it.
        if (wrapped) {
            graphemes += sentence;
            graphemes += QStringLiteral("\n");
            graphemes += sentence;
        }
        const QString value = graphemes.join(QString());
        item->setProperty("text", value);
        // Takes UTF-16 units and gives the caret's rectangle in the item's own coordinates, the
        // measure the interface is held against.
        const auto caret_box = [item](int units) {
            QRectF box;
            QMetaObject::invokeMethod(item, "positionToRectangle", Q_RETURN_ARG(QRectF, box),
                                      Q_ARG(int, units));
            return box;
        };
        // characterRect() and offsetAtPoint() work in screen coordinates, so a box goes from the
        // item through the scene to the screen before it is compared.
        const auto on_screen = [item](const QRectF& box) {
            const QRectF scene = item->mapRectToScene(box);
            return QRectF(item->window()->mapToGlobal(scene.topLeft()), scene.size());
        };
        // One running position for each count. The first emoji starts at 8 in both; it takes 4
        // units and 2 characters, so the space behind it is unit 12 but character 10.
        int units = 0;
        int chars = 0;
        int line_ends = 0;
        for (const QString& grapheme : graphemes) {
            SCOPED_TRACE("the character at " + std::to_string(chars) + " \"" +
                         grapheme.toStdString() + '"');
            const QRectF lead = caret_box(units);
            const QRectF trail = caret_box(units + static_cast<int>(grapheme.size()));
            // If the caret after the character stands on a lower line, its left edge there says
            // nothing about this character's width, so the right edge is not compared.
            const bool ends_line = trail.top() > lead.top();
            line_ends += ends_line ? 1 : 0;
            // The character that ends a line reaches no further than its line's end.
            const QRectF drawn = on_screen(QRectF(
                QPointF(ends_line ? lead.left() : std::min(lead.left(), trail.left()), lead.top()),
                QPointF(ends_line ? lead.left() : std::max(lead.left(), trail.left()),
                        lead.bottom())));
            // Each code point of the entry is asked for and must give the box of the whole, five
            // times the same for the family.
            for (int k = 0; k < vozor::char_count(grapheme); ++k) {
                const QRect box = text->characterRect(chars + k);
                EXPECT_NEAR(box.top(), drawn.top(), 1);
                // QRect::bottom() and right() lie one short of top + height and left + width,
                // hence the + 1 before comparing with a QRectF. The tolerance of one pixel takes
                // up the rounding to whole pixels.
                EXPECT_NEAR(box.bottom() + 1, drawn.bottom(), 1);
                EXPECT_NEAR(box.left(), drawn.left(), 1);
                if (!ends_line) {
                    EXPECT_NEAR(box.right() + 1, drawn.right(), 1);
                }
            }
            if (!ends_line) {
                // chars is the first code point of the entry, so a point in the middle of a joined
                // emoji has to name its start, not a part inside it.
                EXPECT_EQ(text->offsetAtPoint(drawn.center().toPoint()), chars);
            } else if (grapheme != QStringLiteral("\n")) {
                // With no trailing edge to measure by, the interface's own box is used: it must
                // have some width, and its middle must lead back to the character. A '\n' is not
                // asked for this.
                const QRect box = text->characterRect(chars);
                EXPECT_GT(box.width(), 1);
                EXPECT_EQ(text->offsetAtPoint(QRectF(box).center().toPoint()), chars);
            }
            units += static_cast<int>(grapheme.size());
            chars += vozor::char_count(grapheme);
        }
        ASSERT_EQ(text->characterCount(), chars);
        if (wrapped) {
            // Makes sure that the branches for line ends were really exercised; the '\n' itself
            // accounts for one of the ends.
            EXPECT_GE(line_ends, 8) << "the area should wrap";
        }
        // At the end stands the caret; past it nothing, and nothing far from the text.
        const QRectF end = on_screen(caret_box(units));
        // The offset equal to the count is valid and stands at the caret. One further gives an
        // empty rectangle, and so does -1, which does not mean the length here as it does in the
        // questions about pieces.
        EXPECT_NEAR(text->characterRect(chars).left(), end.left(), 1);
        EXPECT_TRUE(text->characterRect(chars + 1).isEmpty());
        EXPECT_TRUE(text->characterRect(-1).isEmpty());
        const QRectF whole = on_screen(QRectF(0, 0, item->width(), item->height()));
        // A point 50 pixels beyond the bottom right corner must not be pulled to the nearest
        // character.
        EXPECT_EQ(text->offsetAtPoint((whole.bottomRight() + QPointF(50, 50)).toPoint()), -1);
    }
}

// A text wrapped in a narrow area: its lines are the ones drawn, where the
// caret rectangle steps down, each to the next line's start.
TEST_F(TextPieces, AWrappedTextIsReadByTheLinesItIsDrawnIn) {
    QQuickItem* area = input("narrow");
    ASSERT_NE(area, nullptr);
    QAccessibleTextInterface* text = text_of(area);
    ASSERT_NE(text, nullptr);
    const QString value = QStringLiteral("Принтер в кабинете 214 не печатает\nСрочно");
    area->setProperty("text", value);
    // Each character here is a single UTF-16 unit, so size() is also the character count and one
    // offset serves both the input and the interface.
    const int length = static_cast<int>(value.size());
    QStringList drawn{QString(value[0])};
    qreal top = 0;
    for (int offset = 0; offset < length; ++offset) {
        QRectF box;
        QMetaObject::invokeMethod(area, "positionToRectangle", Q_RETURN_ARG(QRectF, box),
                                  Q_ARG(int, offset));
        if (offset == 0) {
            top = box.top();
        } else if (box.top() > top) {
            // The caret stepped down, so this character opens a new line. A space or '\n' that
            // ends a line has its caret still on that line and stays with it.
            top = box.top();
            drawn.append(QString(value[offset]));
        } else {
            drawn.last() += value[offset];
        }
    }
    // The '\n' alone makes two lines, so four or more prove that the text wrapped.
    ASSERT_GE(drawn.size(), 4) << "the area should wrap: " << drawn.join(u'|').toStdString();
    // There is no empty tail, as the text does not end in '\n': at the final offset the last drawn
    // line is expected.
    const Pieces lines{QAccessible::LineBoundary, drawn};
    for (int offset = 0; offset <= length; ++offset) {
        for (const Side side : {Side::At, Side::Before, Side::After}) {
            EXPECT_EQ(ask(text, "narrow area", offset, QAccessible::LineBoundary, side),
                      expected(lines, length, offset, side))
                << "offset " << offset << " side " << static_cast<int>(side)
                << ", drawn: " << drawn.join(u'|').toStdString();
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Qt reads the platform name when the application object is built, so this comes first. A
    // value already set is kept, so the tests can also run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Declared ahead of app and so destroyed after it: the directory stays until the application
    // is gone.
    QTemporaryDir runtime_dir;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        qputenv("XDG_RUNTIME_DIR", runtime_dir.path().toLocal8Bit());
    }
    QGuiApplication app(argc, argv);
    // The style has to be chosen before QML that uses Qt Quick Controls is loaded; the first
    // window is created inside RUN_ALL_TESTS().
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    vozor::install_ui_fonts();
    // Has to precede the first query, because Qt caches the interface it makes for an object and
    // goes on handing out that one.
    vozor::install_accessibility();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
