// One file of the files list: the title over the description on the left,
// "Скачать" on the right. The two cells share the row as a box of stretch 0:
// both start at their text width (the button at least 72), the spare width
// is split evenly until the button reaches 180, the text takes the rest.
// implicitWidth is the row's minimum width (the longer text + 80), which the
// list takes into its content width.
//
// Public: model (required: the row's record), signal download_clicked()
// (the row then raises download_file with the record's id and file_name).
pragma ComponentBehavior: Bound
import QtQuick
import Vozor.App
import Vozor.Widgets

Item {
    id: root
    objectName: "fileRow"

    // The row's FileRowData: title, description, file_name, id.
    required property var model

    signal download_clicked()

    readonly property real textWidth: Math.ceil(Math.max(titleLabel.implicitWidth, descriptionLabel.implicitWidth))
    readonly property real buttonStart: Math.min(180, Math.max(72, Math.ceil(caption.advanceWidth)))
    readonly property real spare: root.width - 8 - root.textWidth - root.buttonStart
    readonly property real buttonWidth: root.spare > 0 ? Math.min(180, root.buttonStart + root.spare / 2) : root.buttonStart
    readonly property real columnWidth: root.spare > 0 ? root.width - 8 - root.buttonWidth : root.textWidth

    implicitWidth: root.textWidth + 80
    height: Math.max(24, titleLabel.height + descriptionLabel.height)

    onDownload_clicked: App.download_file(root.model.id, root.model.file_name)

    Item {
        objectName: "textColumn"
        width: root.columnWidth
        height: root.height

        TextLabel {
            id: titleLabel
            objectName: "title"
            width: parent.width
            height: Math.ceil(implicitHeight)
            text: root.model.title
            font.pixelSize: 12
        }

        TextLabel {
            id: descriptionLabel
            objectName: "description"
            y: titleLabel.height
            width: parent.width
            height: Math.ceil(implicitHeight)
            text: root.model.description
            color: Colors.text_secondary
            font.pixelSize: 12
        }
    }

    // The caption's width, which the button starts from.
    TextMetrics {
        id: caption
        font.family: "Segoe UI"
        font.pixelSize: 13
        font.weight: 600
        text: "Скачать"
    }

    GreenButton {
        objectName: "downloadButton"
        x: root.columnWidth + 8
        width: root.buttonWidth
        height: 24
        caption: "Скачать"
        onClicked: root.download_clicked()
    }
}
