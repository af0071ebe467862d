// The due-date picker as the shell shows it, its buttons wired to the
// logic. Loaded by file when the picker opens.
import QtQuick
import Vozor.App
import Vozor.Pickers

DueDatePicker {
    onPrevious_month_clicked: App.calendar_previous_month()
    onNext_month_clicked: App.calendar_next_month()
    onClear_clicked: App.clear_due_date()
    onCancel_clicked: App.cancel_due_date()
    onApply_clicked: App.apply_due_date()
}
