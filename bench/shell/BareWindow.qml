import QtQuick
import QtQuick.Controls.Basic

Window {
    width: 900
    height: 620
    visible: true
    title: "Bare"

    Text {
        x: 20
        y: 20
        text: "Vozor Help Desk"
        font.pixelSize: 14
    }

    ComboBox {
        x: 20
        y: 60
        width: 200
        model: ["Низкий", "Нормальный", "Высокий"]
    }
}
