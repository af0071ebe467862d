// The program's only window: fixed at 900 x 620, titled by the logic. The
// program shows it once it has placed it.
import QtQuick
import Vozor.App

Window {
    id: window

    width: 900
    height: 620
    minimumWidth: 900
    maximumWidth: 900
    minimumHeight: 620
    maximumHeight: 620
    color: "#ebf0e8"
    title: App.window_title

    ShellView {
        id: shell
        focus: true
    }
}
