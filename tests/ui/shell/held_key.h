#pragma once

// A key held down in a window as an X server sends it: its press, then each auto-repeat as a
// release and a press both marked as repeats, then its release. Delivered as the platform
// delivers keys (QTest::simulateEvent does the same, but its qApp takes a QGuiApplication for
// a QApplication wherever QtWidgets is linked).

#include <QCoreApplication>
#include <QString>
#include <QTest>
#include <QWindow>

namespace vozor::test {

inline void hold_key(QWindow* window, int key, const QString& text, int repeats) {
    const auto send = [&](bool press, bool repeat) {
        qt_handleKeyEvent(window, press ? QEvent::KeyPress : QEvent::KeyRelease, key,
                          Qt::NoModifier, text, repeat);
        QCoreApplication::processEvents();
    };
    send(true, false);
    for (int i = 0; i < repeats; ++i) {
        send(false, true);
        send(true, true);
    }
    send(false, false);
}

}  // namespace vozor::test
