// The watcher picker as the shell shows it: every way out closes it.
// Loaded by file when the picker opens.
import QtQuick
import Vozor.App
import Vozor.Pickers

WatcherPickerDialog {
    onCancel_clicked: App.close_watcher_picker()
    onAdd_clicked: App.close_watcher_picker()
    onClose_clicked: App.close_watcher_picker()
}
