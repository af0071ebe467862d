// The message dialog bound to the window's dialog state. Loaded by file
// when a dialog first opens.
import QtQuick
import Vozor.App
import Vozor.Widgets

MessageDialog {
    title: App.dialog_title
    message: App.dialog_message
    confirm_text: App.dialog_confirm_text
    cancel_text: App.dialog_cancel_text
    progress_visible: App.dialog_progress_visible
    progress: App.dialog_progress
    progress_text: App.dialog_progress_text
    sign_in_page: App.current_page === App.SignInPage
    onConfirmed: App.dialog_confirmed()
    onCancelled: App.dialog_cancelled()
    onClose_clicked: App.dialog_cancelled()
}
