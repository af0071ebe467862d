#pragma once

// The window operations of the logic: icon, showing, keeping the window
// inside the work area of its screen, and the close request that only hides.
// UI thread only; each does nothing while no QML window is attached.

#include <QPoint>
#include <QRect>

namespace vozor {

class MainWindow;

// Where a window whose frame is `frame` goes in `work_area`. Centred, or
// moved back inside (a window larger than the area keeps its right and
// bottom edges on the area's).
QPoint placed_position(const QRect& frame, const QRect& work_area, bool centre);

// Moves the window by placed_position within its screen's available area.
// False when there is no window or screen.
bool place_main_window(MainWindow& window, bool centre);

// Sets the window icon from the program's resources.
void apply_window_icon(MainWindow& window);

// Shows the window, restored from minimised, in front, inside the work area.
void show_main_window(MainWindow& window);

// Shows the window at start and gives it the keyboard, so that its key
// handler has the keys before any click, also where no window manager
// activates a new window. False when there is no window or it stays hidden.
bool show_new_main_window(MainWindow& window);

// From now on a close request of the window (title bar, window manager) is
// refused and hides the window instead.
void install_close_handler(MainWindow& window);

// From now on a key press that comes right after the release of its native
// key, at the time of that release, reaches the window marked as a repeat.
// An X server repeats a held key as a release and a press at the same time;
// Qt marks the pair only when it has read the press by the time it handles
// the release, so on a busy machine some repeats come as a fresh release and
// press. The release goes on as it came, unmarked, and so does every other
// press, among them one with no time or no native key (Qt's AT-SPI bridge
// passes keys on without their times while a screen reader listens to keys):
// it cannot be told from a fresh one.
void install_key_repeat_marks(MainWindow& window);

}  // namespace vozor
