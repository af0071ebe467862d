// Every text question a screen reader asks over AT-SPI, asked of the
// interface of a TextArea (the description view's size, its text wrapped in
// about 40 lines) and of a TextField, each holding 2,000 characters with
// emoji among them, in an offscreen window: the times of each kind of
// question over every offset (the pieces at, before and after it of each
// boundary, the character's box, the character at its middle, the caret and
// the selection set there), and of the range extents of the whole text as
// the bridge builds them (a box a character), five times.

#include <QAccessible>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/fonts.h"
#include "widgets/access/accessibility.h"

Q_IMPORT_QML_PLUGIN(Vozor_WidgetsPlugin)

namespace {

QString long_text() {
    const QString sentence = QStringLiteral(
        "Принтер 👍🏽 в кабинете 214 не печатает с утра, "
        "драйвер "
        "обновлён. ");
    QString text;
    while (text.toUcs4().size() + sentence.toUcs4().size() <= 2000) {
        text += sentence;
    }
    while (text.toUcs4().size() < 2000) {
        text += u'ж';
    }
    return text;
}

// The times of each kind of question, in milliseconds: the median, the
// 99th percentile and the worst (on a loaded machine the worst is often a
// preempted thread).
class Times {
public:
    void time(const std::string& kind, const std::function<void()>& ask) {
        QElapsedTimer timer;
        timer.start();
        ask();
        times_[kind].push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    void print(const char* where) {
        for (auto& [kind, times] : times_) {
            std::ranges::sort(times);
            std::printf("%s %s: median %.3f ms, 99%% %.3f ms, worst %.2f ms (%zu asked)\n", where,
                        kind.c_str(), times[times.size() / 2], times[times.size() * 99 / 100],
                        times.back(), times.size());
        }
    }

private:
    std::map<std::string, std::vector<double>> times_;
};

void ask_everything(QQuickItem* input, const char* where) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(input);
    QAccessibleTextInterface* text = face != nullptr ? face->textInterface() : nullptr;
    if (text == nullptr) {
        std::fprintf(stderr, "%s: no text interface\n", where);
        std::exit(1);
    }
    input->setProperty("text", long_text());
    const int count = text->characterCount();
    Times worst;
    const std::pair<const char*, QAccessible::TextBoundaryType> boundaries[] = {
        {"char", QAccessible::CharBoundary},
        {"word", QAccessible::WordBoundary},
        {"sentence", QAccessible::SentenceBoundary},
        {"line", QAccessible::LineBoundary},
        {"paragraph", QAccessible::ParagraphBoundary}};
    for (int offset = 0; offset <= count; ++offset) {
        int start = 0;
        int end = 0;
        for (const auto& [name, boundary] : boundaries) {
            const std::string kind = name;
            worst.time(kind + " at", [&] { text->textAtOffset(offset, boundary, &start, &end); });
            worst.time(kind + " before",
                       [&] { text->textBeforeOffset(offset, boundary, &start, &end); });
            worst.time(kind + " after",
                       [&] { text->textAfterOffset(offset, boundary, &start, &end); });
        }
        worst.time("attribute run", [&] { text->attributes(offset, &start, &end); });
        QRect box;
        worst.time("character extents", [&] { box = text->characterRect(offset); });
        worst.time("offset at point", [&] { text->offsetAtPoint(box.center()); });
        worst.time("set caret", [&] { text->setCursorPosition(offset); });
        worst.time("caret", [&] { text->cursorPosition(); });
        worst.time("set selection", [&] { text->setSelection(0, 0, offset); });
        worst.time("selection", [&] { text->selection(0, &start, &end); });
        worst.time("text to the offset", [&] { text->text(0, offset); });
    }
    worst.time("character count", [&] { text->characterCount(); });
    for (int run = 0; run < 5; ++run) {
        worst.time("range extents of the whole text", [&] {
            QRect all = text->characterRect(0);
            for (int offset = 1; offset <= count; ++offset) {
                all |= text->characterRect(offset);
            }
        });
    }
    std::printf("%s: %d characters\n", where, count);
    worst.print(where);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    vozor::install_ui_fonts();
    vozor::install_accessibility();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Vozor.Widgets
        Window {
            width: 900; height: 600; visible: true
            TextArea { objectName: "area"; width: 402; height: 130 }
            TextField { objectName: "field"; y: 200; width: 402 }
        })",
                      QUrl());
    std::unique_ptr<QObject> root(component.create());
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    if (window == nullptr) {
        std::fprintf(stderr, "no window: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    for (const char* holder : {"area", "field"}) {
        auto* outer = window->findChild<QQuickItem*>(QString::fromLatin1(holder));
        ask_everything(outer->findChild<QQuickItem*>(QStringLiteral("input")), holder);
    }
    return 0;
}
