// The modal look of both pickers: a dark backdrop over the page area that
// swallows clicks, hover and the wheel, a white card of fixed size centred in
// it, and the close glyph "X" 10 px in from the card's top and right edges,
// drawn over the card's content. The page area is 900 x 544 below the header,
// 900 x 616 on the sign-in page. A dialog for assistive technologies; the
// picker names it (Accessible.name).
import QtQuick
import Vozor.App
import Vozor.Widgets

Rectangle {
    id: root

    required property real cardWidth
    required property real cardHeight
    default property alias content: card.data
    readonly property alias card: card

    signal close_clicked()

    width: 900
    height: App.current_page === 0 ? 616 : 544
    color: Colors.backdrop
    Accessible.role: Accessible.Dialog

    MouseArea {
        objectName: "backdropArea"
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        onWheel: wheel => wheel.accepted = true
    }

    Rectangle {
        id: card
        objectName: "card"
        x: (root.width - root.cardWidth) / 2
        y: (root.height - root.cardHeight) / 2
        width: root.cardWidth
        height: root.cardHeight
        color: Colors.white
        radius: 12
        border.width: 1
        border.color: Colors.card_border
    }

    GreenButton {
        objectName: "closeGlyph"
        x: card.x + card.width - 32
        y: card.y + 10
        width: 22
        height: 22
        radius: 6
        caption: "X"
        captionSize: 12
        captionWeight: 700
        captionColor: Colors.glyph
        Accessible.name: "Закрыть"
        onClicked: root.close_clicked()
    }
}
