// Reads and writes the system clipboard's plain text through a hidden text
// input, the same road the widgets take.
import QtQuick

TextInput {
    id: probe

    visible: false

    function set_text(value: string) {
        probe.text = value
        probe.selectAll()
        probe.copy()
        probe.text = ""
    }

    function read_text(): string {
        probe.text = ""
        probe.paste()
        const value = probe.text
        probe.text = ""
        return value
    }
}
