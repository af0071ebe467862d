// The round unread count on the bell. The circle keeps 14 x 14; a longer
// count sticks out on both sides and is not clipped.
import QtQuick
import Vozor.App
import Vozor.Widgets

Rectangle {
    x: 11
    width: 14
    height: 14
    radius: 7
    color: App.unread_badge_alert ? Colors.error : "#d3a917"

    TextLabel {
        objectName: "count"
        // The bell reads the count in its name.
        Accessible.ignored: true
        anchors.centerIn: parent
        text: App.unread_count_text
        color: Colors.white
        font.pixelSize: 10
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
