import QtQuick
import QtQuick.Controls.Basic

Window {
    width: 900
    height: 620
    visible: true
    title: "Vozor Help Desk v1.1.185"
}
