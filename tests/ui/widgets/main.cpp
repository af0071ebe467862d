// Runs the tst_*.qml files of this folder. Every QML warning (a failed
// binding, an unknown property, a type error), also one raised while a file
// loads and outside any test function, fails the run.
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>
#include <QAccessible>
#include <QAnimationDriver>
#include <QBasicTimer>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QEasingCurve>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QMetaProperty>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QTextCharFormat>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <QtPlugin>
#include <cstdio>

#include "shell/fonts.h"
#include "widgets/access/accessibility.h"

Q_IMPORT_QML_PLUGIN(Vozor_WidgetsPlugin)

namespace {

int warning_count = 0;

// What the QML tests need beyond TestCase: key presses with any key code and
// text, the system clipboard, what assistive technologies read and do, and
// where an easing curve is.
class TestSupport : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Sends the press and release through the item's window as the platform
    // delivers them (shortcut override first). TestCase.keyClick refuses key
    // codes outside Latin-1, such as the Cyrillic letters.
    Q_INVOKABLE void click(QQuickItem* item, int key, int modifiers, const QString& text) {
        QTest::sendKeyEvent(QTest::Click, item->window(), static_cast<Qt::Key>(key), text,
                            static_cast<Qt::KeyboardModifiers>(modifiers));
    }

    // Sends what an input method sends to the item that has the keyboard
    // focus: a composition `preedit` (underlined, its caret at its end, as
    // ibus and fcitx draw one; an empty one ends it) and a `commit` that
    // replaces `replace_length` units from `replace_from` units after the
    // caret, as the compose key, ibus and fcitx put their text in.
    Q_INVOKABLE void compose(QQuickItem* item, const QString& preedit,
                             const QString& commit = QString(), int replace_from = 0,
                             int replace_length = 0) {
        QList<QInputMethodEvent::Attribute> attributes;
        if (!preedit.isEmpty()) {
            QTextCharFormat underline;
            underline.setFontUnderline(true);
            const int length = static_cast<int>(preedit.size());
            attributes = {{QInputMethodEvent::TextFormat, 0, length, underline},
                          {QInputMethodEvent::Cursor, length, 1, {}}};
        }
        QInputMethodEvent event(preedit, attributes);
        event.setCommitString(commit, replace_from, replace_length);
        QCoreApplication::sendEvent(item->window()->focusObject(), &event);
    }

    Q_INVOKABLE void set_clipboard(const QString& text) {
        QGuiApplication::clipboard()->setText(text);
    }

    Q_INVOKABLE QString clipboard() const { return QGuiApplication::clipboard()->text(); }

    // What the accessibility bridge reads of `item`: role, name, description,
    // value, text (the text interface's; undefined without one), the states
    // disabled, read_only, editable, password, focusable and checked,
    // actions, children (how many it lists) and exposed (whether its parent
    // lists it among its children).
    Q_INVOKABLE QVariantMap accessible(QQuickItem* item) const {
        QAccessibleInterface* face = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
        if (face == nullptr) {
            return {{QStringLiteral("exposed"), false}};
        }
        const QAccessible::State state = face->state();
        QAccessibleInterface* parent = face->parent();
        QVariantMap read{
            {QStringLiteral("role"), static_cast<int>(face->role())},
            {QStringLiteral("name"), face->text(QAccessible::Name)},
            {QStringLiteral("description"), face->text(QAccessible::Description)},
            {QStringLiteral("value"), face->text(QAccessible::Value)},
            {QStringLiteral("disabled"), bool(state.disabled)},
            {QStringLiteral("read_only"), bool(state.readOnly)},
            {QStringLiteral("editable"), bool(state.editable)},
            {QStringLiteral("password"), bool(state.passwordEdit)},
            {QStringLiteral("focusable"), bool(state.focusable)},
            {QStringLiteral("checked"), bool(state.checked)},
            {QStringLiteral("actions"),
             face->actionInterface() ? face->actionInterface()->actionNames() : QStringList{}},
            {QStringLiteral("children"), face->childCount()},
            {QStringLiteral("exposed"), parent != nullptr && parent->indexOfChild(face) >= 0},
        };
        if (QAccessibleTextInterface* text = face->textInterface()) {
            read.insert(QStringLiteral("text"), text->text(0, text->characterCount()));
        }
        return read;
    }

    // The children that the bridge lists under `item`, each as role, name,
    // and the states selected, focused and showing.
    Q_INVOKABLE QVariantList accessible_children(QQuickItem* item) const {
        QVariantList out;
        QAccessibleInterface* face = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
        for (int i = 0; face != nullptr && i < face->childCount(); ++i) {
            const QAccessibleInterface* child = face->child(i);
            if (child == nullptr) {
                out.append(QVariant());
                continue;
            }
            const QAccessible::State state = child->state();
            out.append(QVariantMap{
                {QStringLiteral("role"), static_cast<int>(child->role())},
                {QStringLiteral("name"), child->text(QAccessible::Name)},
                {QStringLiteral("selected"), bool(state.selected)},
                {QStringLiteral("focused"), bool(state.focused)},
                {QStringLiteral("showing"), !state.invisible},
                {QStringLiteral("index"), face->indexOfChild(child)},
            });
        }
        return out;
    }

    // Whether the property `name` of `target` reaches `value` (converted to
    // the property's type) within `timeout` ms: woken by each change, not by
    // a poll.
    Q_INVOKABLE bool until(QObject* target, const QString& name, const QVariant& value,
                           int timeout = 5000) {
        const QMetaObject* meta = target != nullptr ? target->metaObject() : nullptr;
        const int index = meta != nullptr ? meta->indexOfProperty(name.toUtf8()) : -1;
        if (index < 0) {
            return false;
        }
        const QMetaProperty property = meta->property(index);
        QVariant wanted = value;
        if (!property.hasNotifySignal() || !wanted.convert(property.metaType())) {
            return false;
        }
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(target, property.notifySignal(), &loop,
                loop.metaObject()->method(loop.metaObject()->indexOfSlot("quit()")));
        const QDeadlineTimer deadline(timeout);
        while (property.read(target) != wanted) {
            if (deadline.hasExpired()) {
                return false;
            }
            timer.start(static_cast<int>(deadline.remainingTime()));
            loop.exec();
        }
        return true;
    }

    // Where `curve` (an animation's `easing`) is at `progress`, 0 to 1.
    Q_INVOKABLE qreal eased(const QEasingCurve& curve, qreal progress) const {
        return curve.valueForProgress(progress);
    }

    // Runs an action ("Press", "Toggle", "Increase" ...) as assistive
    // technologies do.
    Q_INVOKABLE void act(QQuickItem* item, const QString& action) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(item);
        if (face != nullptr && face->actionInterface() != nullptr) {
            face->actionInterface()->doAction(action);
        }
    }
};

// Runs the animations on a clock ten times as fast as the wall clock: a
// test waits for where an animation ends, never for how long it takes.
class FastClock : public QAnimationDriver {
public:
    static constexpr qint64 speed = 10;

protected:
    void start() override {
        QAnimationDriver::start();
        clock_.start();
        ticks_.start(2, Qt::PreciseTimer, this);
    }
    void stop() override {
        ticks_.stop();
        QAnimationDriver::stop();
    }
    qint64 elapsed() const override { return clock_.isValid() ? clock_.elapsed() * speed : 0; }
    void timerEvent(QTimerEvent*) override { advance(); }

private:
    QElapsedTimer clock_;
    QBasicTimer ticks_;
};

class Setup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable() {
        vozor::install_ui_fonts();
        vozor::install_accessibility();
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        (new FastClock)->install();
    }

    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->addImportPath(QStringLiteral("qrc:/"));
        qmlRegisterSingletonType<TestSupport>(
            "VozorTest", 1, 0, "TestSupport",
            [](QQmlEngine*, QJSEngine*) { return new TestSupport; });
        // The engine still prints each warning; this only counts them.
        QObject::connect(
            engine, &QQmlEngine::warnings, engine,
            [](const QList<QQmlError>& warnings) { warning_count += warnings.size(); });
    }
};

}  // namespace

int main(int argc, char** argv) {
    QTEST_SET_MAIN_SOURCE_PATH
    Setup setup;
    const int result =
        quick_test_main_with_setup(argc, argv, "widgets", QUICK_TEST_SOURCE_DIR, &setup);
    if (result == 0 && warning_count > 0) {
        std::fprintf(stderr, "FAIL: %d QML warning(s) during the run\n", warning_count);
        return 1;
    }
    return result;
}

#include "main.moc"
