// The message dialog bound to the window's dialog state. Loaded by file
// when a dialog first opens.
import QtQuick
import Vozor.App
import Vozor.Widgets

MessageDialog {
    title: App.dialog_title
    message: App.dialog_message
    confirmText: App.dialog_confirm_text
    cancelText: App.dialog_cancel_text
    progressVisible: App.dialog_progress_visible
    progress: App.dialog_progress
    progressText: App.dialog_progress_text
    currentPage: App.current_page
    onConfirmed: App.dialog_confirmed()
    onCancelled: App.dialog_cancelled()
    onClose_clicked: App.dialog_cancelled()
}
