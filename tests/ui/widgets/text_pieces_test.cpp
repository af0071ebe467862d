// What a screen reader gets when it asks a TextField's or a TextArea's
// input for the character, word, sentence, line, paragraph or whole text
// at, before and after every offset, and for the attribute run there:
// asked of the interface the accessibility factory makes for the real
// inputs. Each question runs under a watchdog: one that never returns ends
// the run with its name.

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
#include "widgets/accessibility.h"

Q_IMPORT_QML_PLUGIN(Vozor_WidgetsPlugin)

namespace {

using Boundary = QAccessible::TextBoundaryType;

// Aborts the process, naming the question, when a question takes longer
// than any answer could.
class Watchdog {
public:
    Watchdog()
        : thread_([this] {
              std::unique_lock lock(mutex_);
              while (!stop_) {
                  if (!question_) {
                      wake_.wait(lock);
                      continue;
                  }
                  const std::string asked = *question_;
                  if (wake_.wait_for(lock, bound) == std::cv_status::timeout && question_ &&
                      *question_ == asked) {
                      std::fprintf(stderr, "FAIL: %s did not return\n", asked.c_str());
                      std::fflush(stderr);
                      std::abort();
                  }
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    template <typename Ask>
    auto run(const std::string& question, Ask ask) {
        {
            std::lock_guard lock(mutex_);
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

struct Answer {
    QString text;
    int start = 0;
    int end = 0;
    bool operator==(const Answer&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Answer& a) {
    return out << '"' << a.text.toStdString() << "\" " << a.start << ".." << a.end;
}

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

enum class Side { At, Before, After };

// The pieces a text falls into for one boundary, written out, and whether
// an empty piece stands at the end (nothing is there: a character at the
// end, a line after a final '\n').
struct Pieces {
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
    if (length == 0) {
        return {QString(), 0, 0};
    }
    QList<Answer> all;
    int at = 0;
    for (const QString& piece : p.pieces) {
        all.append({piece, at, at + static_cast<int>(piece.size())});
        at += static_cast<int>(piece.size());
    }
    if (p.empty_tail) {
        all.append({QString(), length, length});
    }
    qsizetype index = all.size() - 1;
    if (offset < length) {
        index = 0;
        while (!(all[index].start <= offset && offset < all[index].end)) {
            ++index;
        }
    }
    switch (side) {
        case Side::At:
            return all[index];
        case Side::Before:
            return index > 0 ? all[index - 1] : Answer{QString(), 0, 0};
        case Side::After:
            return index + 1 < all.size() ? all[index + 1] : Answer{QString(), length, length};
    }
    return {};
}

QStringList chars(const QString& text) {
    QStringList out;
    for (const QChar c : text) {
        out.append(QString(c));
    }
    return out;
}

struct Case {
    const char* label;
    QString text;
    bool multi_line;  // only in a TextArea
    std::vector<Pieces> pieces;
};

std::vector<Case> cases() {
    const QString emoji = QStringLiteral("Ок 👍🏽 да");
    const QString thumb = QStringLiteral("👍🏽");  // a surrogate pair and a modifier
    return {
        {"latin word",
         QStringLiteral("ivanov"),
         false,
         {{QAccessible::CharBoundary, chars(QStringLiteral("ivanov")), true},
          {QAccessible::WordBoundary, {QStringLiteral("ivanov")}},
          {QAccessible::SentenceBoundary, {QStringLiteral("ivanov")}},
          {QAccessible::LineBoundary, {QStringLiteral("ivanov")}},
          {QAccessible::ParagraphBoundary, {QStringLiteral("ivanov")}},
          {QAccessible::NoBoundary, {QStringLiteral("ivanov")}}}},
        {"latin sentences",
         QStringLiteral("Hello, world. Bye!"),
         false,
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
         false,
         // Split at the dot as Qt's word breaking splits it, and Ctrl+Right with it.
         {{QAccessible::WordBoundary,
           {QStringLiteral("ivanov@"), QStringLiteral("romashka."), QStringLiteral("ru")}},
          {QAccessible::LineBoundary, {QStringLiteral("ivanov@romashka.ru")}},
          {QAccessible::NoBoundary, {QStringLiteral("ivanov@romashka.ru")}}}},
        {"cyrillic",
         QStringLiteral("Иванов Иван Петрович"),
         false,
         {{QAccessible::CharBoundary, chars(QStringLiteral("Иванов Иван Петрович")), true},
          {QAccessible::WordBoundary,
           {QStringLiteral("Иванов "), QStringLiteral("Иван "), QStringLiteral("Петрович")}},
          {QAccessible::SentenceBoundary, {QStringLiteral("Иванов Иван Петрович")}},
          {QAccessible::LineBoundary, {QStringLiteral("Иванов Иван Петрович")}},
          {QAccessible::ParagraphBoundary, {QStringLiteral("Иванов Иван Петрович")}},
          {QAccessible::NoBoundary, {QStringLiteral("Иванов Иван Петрович")}}}},
        {"emoji",
         emoji,
         false,
         {{QAccessible::CharBoundary,
           {QStringLiteral("О"), QStringLiteral("к"), QStringLiteral(" "), thumb,
            QStringLiteral(" "), QStringLiteral("д"), QStringLiteral("а")},
           true},
          {QAccessible::WordBoundary, {QStringLiteral("Ок ") + thumb + u' ', QStringLiteral("да")}},
          {QAccessible::SentenceBoundary, {emoji}},
          {QAccessible::LineBoundary, {emoji}},
          {QAccessible::NoBoundary, {emoji}}}},
        {"lines",
         QStringLiteral("Первая строка\nвторая\n\nконец"),
         true,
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
         true,
         {{QAccessible::WordBoundary, {QStringLiteral("да\n")}},
          {QAccessible::LineBoundary, {QStringLiteral("да\n")}, true},
          {QAccessible::ParagraphBoundary, {QStringLiteral("да\n")}, true},
          {QAccessible::NoBoundary, {QStringLiteral("да\n")}}}},
        {"empty",
         QString(),
         false,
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
        window_.reset(qobject_cast<QQuickWindow*>(component.create()));
        ASSERT_TRUE(window_) << component.errorString().toStdString();
    }

    QQuickItem* input(const char* holder) const {
        auto* outer = window_->findChild<QQuickItem*>(QString::fromLatin1(holder));
        return outer != nullptr ? outer->findChild<QQuickItem*>(QStringLiteral("input")) : nullptr;
    }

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

    Answer run_at(QAccessibleTextInterface* text, const std::string& where, int offset) {
        return watchdog_.run("attributes(" + std::to_string(offset) + ") on " + where, [&] {
            Answer a;
            a.text = text->attributes(offset, &a.start, &a.end);
            return a;
        });
    }

    // Every question at every offset from 0 to past the end, -1 (the
    // length) and -2 (the caret, put at `caret`).
    void check_all(QQuickItem* item, const char* kind, const Case& c, int caret) {
        QAccessibleTextInterface* text = text_of(item);
        ASSERT_NE(text, nullptr) << kind;
        item->setProperty("text", c.text);
        item->setProperty("cursorPosition", caret);
        ASSERT_EQ(text->characterCount(), c.text.size());
        const int length = static_cast<int>(c.text.size());
        const std::string where = std::string(kind) + " \"" + c.text.toStdString() + "\"";
        for (const Pieces& p : c.pieces) {
            ASSERT_TRUE(pieces_text(p) == c.text) << c.label << ' ' << boundary_name(p.boundary);
            for (int offset = -2; offset <= length + 2; ++offset) {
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
            const bool inside = offset >= -2 && offset <= length;
            const Answer run = inside ? Answer{QString(), 0, length} : Answer{QString(), -1, -1};
            EXPECT_EQ(run_at(text, where, offset), run) << where << " attributes at " << offset;
        }
    }

    Watchdog watchdog_;
    std::unique_ptr<QQmlEngine> engine_;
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
        if (!c.multi_line) {
            check_all(field, "TextField", c, static_cast<int>(c.text.size()));
        }
        check_all(area, "TextArea", c, static_cast<int>(c.text.size()));
    }
}

// The answers a screen reader relies on, spelled out: the word at the end
// of a field is the last word, the attribute run there the whole value, and
// inside a surrogate pair the character is the whole emoji.
TEST_F(TextPieces, TheLastWordAndAWholeEmojiAreReadAtTheirEnds) {
    QQuickItem* field = input("field");
    ASSERT_NE(field, nullptr);
    QAccessibleTextInterface* text = text_of(field);
    ASSERT_NE(text, nullptr);
    field->setProperty("text", QStringLiteral("ivanov"));
    EXPECT_EQ(ask(text, "ivanov", 6, QAccessible::WordBoundary, Side::At),
              (Answer{QStringLiteral("ivanov"), 0, 6}));
    EXPECT_EQ(ask(text, "ivanov", 6, QAccessible::CharBoundary, Side::Before),
              (Answer{QStringLiteral("v"), 5, 6}));
    EXPECT_EQ(ask(text, "ivanov", 6, QAccessible::CharBoundary, Side::At),
              (Answer{QString(), 6, 6}));
    EXPECT_EQ(run_at(text, "ivanov", 6), (Answer{QString(), 0, 6}));
    field->setProperty("text", QStringLiteral("a👍b"));
    EXPECT_EQ(ask(text, "a👍b", 2, QAccessible::CharBoundary, Side::At),
              (Answer{QStringLiteral("👍"), 1, 3}));
    EXPECT_EQ(ask(text, "a👍b", 2, QAccessible::CharBoundary, Side::After),
              (Answer{QStringLiteral("b"), 3, 4}));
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
            top = box.top();
            drawn.append(QString(value[offset]));
        } else {
            drawn.last() += value[offset];
        }
    }
    ASSERT_GE(drawn.size(), 4) << "the area should wrap: " << drawn.join(u'|').toStdString();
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QTemporaryDir runtime_dir;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        qputenv("XDG_RUNTIME_DIR", runtime_dir.path().toLocal8Bit());
    }
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    vozor::install_ui_fonts();
    vozor::install_accessibility();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
