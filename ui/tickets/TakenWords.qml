// Passes App's take-offs of the editor property `name` to `editor` (a
// TextField or a TextArea of Vozor.Widgets): the words go as an edit of the
// editor, so its caret stays where the user was typing.
import QtQuick
import Vozor.App

QtObject {
    id: link

    required property string name
    required property var editor

    readonly property Connections taken: Connections {
        target: App

        function onText_taken(editor_name: string, position: int, length: int) {
            if (editor_name === link.name)
                link.editor.take_off(position, length)
        }
    }
}
