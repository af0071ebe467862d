// Both pickers over the new-ticket page: their places, what each control and
// Enter raise, that the backdrop swallows input, that an open picker owns
// the keyboard, and that leaving the page closes them.
import QtQuick
import QtTest
import Vozor.App
import Vozor.Widgets
import VozorTest

NewTicketTestCase {
    name: "Pickers"

    function duePicker() {
        App.due_date_picker_open = true
        const picker = named("dueDatePickerSlot").item
        verify(picker)
        return picker
    }

    function watcherPicker() {
        App.watcher_picker_open = true
        const picker = named("watcherPickerSlot").item
        verify(picker)
        return picker
    }

    function dayCell(picker, index) {
        const grid = named("dayGrid", picker)
        const cells = []
        for (let i = 0; i < grid.children.length; ++i) {
            if (grid.children[i].index !== undefined)
                cells.push(grid.children[i])
        }
        cells.sort((a, b) => a.index - b.index)
        compare(cells.length, 42)
        return cells[index]
    }

    function test_due_picker_view() {
        Rows.set_february(16, 0)
        const picker = duePicker()
        compare(windowRect(named("card", picker)), Qt.rect(245, 146, 410, 396))
        compare(named("pickedDateLine", picker).text, "Выберите дату")
        compare(named("monthCaption", picker).text, "Февраль 2026")
        compare(named("hourCombo", picker).count, 24)
        compare(named("hourCombo", picker).textAt(23), "23")
        compare(named("minuteCombo", picker).count, 12)
        compare(named("minuteCombo", picker).textAt(11), "55")
        verify(Qt.colorEqual(dayCell(picker, 6 + 15).color, "#eaf7e3"))
        App.calendar_selected_date = "15.02.2026"
        Rows.set_february(16, 15)
        compare(named("pickedDateLine", picker).text, "Дата: 15.02.2026")
        const picked = dayCell(picker, 6 + 14)
        verify(Qt.colorEqual(picked.color, "#66b74a"))
        verify(Qt.colorEqual(picked.children[0].color, "#ffffff"))
    }

    function test_day_cells() {
        const picker = duePicker()
        clickCentre(dayCell(picker, 0))
        clickCentre(dayCell(picker, 41))
        compare(Calls.calls(), [])
        clickCentre(dayCell(picker, 6 + 14))
        compare(Calls.calls(), ["calendar_pick_day(15)"])
    }

    function test_due_picker_buttons_data() {
        return [
            { tag: "<", button: "previousMonth", raised: "calendar_previous_month" },
            { tag: ">", button: "nextMonth", raised: "calendar_next_month" },
            { tag: "Без срока", button: "clearButton", raised: "clear_due_date" },
            { tag: "Отмена", button: "cancelButton", raised: "cancel_due_date" },
            { tag: "Применить", button: "applyButton", raised: "apply_due_date" },
            { tag: "X", button: "closeGlyph", raised: "cancel_due_date" },
        ]
    }

    function test_due_picker_buttons(data) {
        clickCentre(named(data.button, duePicker()))
        compare(Calls.calls(), [data.raised])
    }

    function test_hour_choice_is_written_back() {
        const combo = named("hourCombo", duePicker())
        App.due_hour_index = 10
        compare(combo.currentIndex, 10)
        combo.currentIndex = 7
        combo.activated(7)
        compare(App.due_hour_index, 7)
    }

    function test_keys_with_the_due_picker() {
        duePicker()
        keyClick(Qt.Key_Escape)
        compare(Calls.calls(), [])
        keyClick(Qt.Key_Return)
        compare(Calls.calls(), ["apply_due_date"])
        Calls.clear()
        App.dialog_visible = true
        keyClick(Qt.Key_Return)
        compare(Calls.calls(), ["dialog_confirmed"])
    }

    function test_backdrop_swallows_input() {
        const picker = duePicker()
        // The create button lies under the backdrop.
        const create = windowRect(named("createButton", form()))
        mouseClick(shell, create.x + 10, create.y + 10)
        mouseClick(named("card", picker), 20, 200)
        mouseWheel(shell, 450, 300, 0, -120)
        compare(Calls.calls(), [])
        compare(named("pageScrollView", form()).contentY, 0)
    }

    function test_closing_gives_the_keys_back() {
        duePicker()
        App.due_date_picker_open = false
        verify(named("keyHandler").activeFocus)
        watcherPicker()
        mouseClick(named("filterField", named("watcherPickerSlot").item), 20, 16)
        App.watcher_picker_open = false
        verify(named("keyHandler").activeFocus)
    }

    function candidates(n) {
        const rows = []
        for (let i = 0; i < n; ++i)
            rows.push({ name: "Пользователь " + i, id: 100 + i, selected: i === 1 })
        return rows
    }

    function test_watcher_picker_view() {
        Rows.set_candidates(candidates(9))
        const picker = watcherPicker()
        compare(windowRect(named("card", picker)), Qt.rect(130, 109, 640, 470))
        const list = named("candidateList", picker)
        compare(list.contentHeight, 306)
        compare(list.contentHeight - list.height, 16)
        verify(named("candidateScrollBar", picker).shown)
        Rows.set_candidates(candidates(8))
        tryVerify(() => list.contentHeight <= list.height)
        verify(!named("candidateScrollBar", picker).shown)
        Rows.set_chosen_watchers([{ name: "Антон", id: 1 }, { name: "Яков", id: 2 }, { name: "антон", id: 3 }])
        compare(named("chosenCount", picker).text, "Выбрано: 3")
        verify(!named("candidateHorizontalBar", picker).shown)
    }

    function test_ticks_raise_toggle_watcher() {
        Rows.set_candidates(candidates(3))
        const picker = watcherPicker()
        const list = named("candidateList", picker)
        const row = list.itemAtIndex(1)
        verify(findChild(row, "tick").checked)
        verify(Qt.colorEqual(row.color, "#eaf7e3"))
        // After the click the tick shows the record, not the click: the
        // handler here changed nothing.
        mouseClick(findChild(list.itemAtIndex(2), "tick"), 11, 11)
        compare(Calls.calls(), ["toggle_watcher(102)"])
        verify(!findChild(list.itemAtIndex(2), "tick").checked)
        // A rebuilt list with the user chosen ticks the row and keeps the
        // others as they are.
        const rows = candidates(3)
        rows[2].selected = true
        Rows.set_candidates(rows)
        verify(findChild(list.itemAtIndex(2), "tick").checked)
        verify(Qt.colorEqual(list.itemAtIndex(2).color, "#eaf7e3"))
        verify(findChild(list.itemAtIndex(1), "tick").checked)
    }

    function test_a_toggle_keeps_the_place() {
        Rows.set_candidates(candidates(40))
        const list = named("candidateList", watcherPicker())
        mouseWheel(list, 300, 100, 0, -240)
        const place = list.contentY
        verify(place > 0)
        const rows = candidates(40)
        rows[5].selected = true
        Rows.set_candidates(rows)
        compare(list.contentY, place)
        verify(list.count === 40)
    }

    // After rows came or went above the scrolled list (the filter narrows
    // it, new users arrive), the wheel still reaches the first row and stops
    // at the last one.
    function test_wheel_reaches_both_ends_after_rows_above_changed_data() {
        const listed = candidates(40)
        return [
            { tag: "rows arrived above", listed: listed,
              next: [{ name: "Новый", id: 99 }, { name: "Новый 2", id: 98 }].concat(listed) },
            { tag: "rows left above", listed: listed, next: listed.slice(4) },
        ]
    }

    function test_wheel_reaches_both_ends_after_rows_above_changed(data) {
        Rows.set_candidates(data.listed)
        const list = named("candidateList", watcherPicker())
        waitForRendering(list)
        mouseWheel(list, 300, 100, 0, -480)
        compare(list.contentY - list.originY, 240)
        Rows.set_candidates(data.next)
        waitForRendering(list)

        const last = data.next.length - 1
        mouseWheel(list, 300, 100, 0, -120 * 100)
        waitForRendering(list)
        compare(list.contentY - list.originY, 34 * data.next.length - list.height)
        compare(list.itemAtIndex(last).y + 34 - list.contentY, list.height)
        compare(findChild(list.itemAtIndex(last), "nameText").text, data.next[last].name)

        mouseWheel(list, 300, 100, 0, 120 * 100)
        waitForRendering(list)
        compare(list.contentY - list.originY, 0)
        compare(list.itemAtIndex(0).y, list.contentY)
        compare(findChild(list.itemAtIndex(0), "nameText").text, data.next[0].name)
    }

    function test_watcher_picker_closing_data() {
        return [
            { tag: "Отмена", button: "cancelButton" },
            { tag: "Добавить", button: "addButton" },
            { tag: "X", button: "closeGlyph" },
        ]
    }

    function test_watcher_picker_closing(data) {
        clickCentre(named(data.button, watcherPicker()))
        compare(Calls.calls(), ["close_watcher_picker"])
    }

    function test_filter_and_enter() {
        const picker = watcherPicker()
        keyClick(Qt.Key_Return)
        compare(Calls.calls(), ["close_watcher_picker"])
        Calls.clear()
        mouseClick(named("filterField", picker), 20, 16)
        typeText("iv")
        compare(App.watcher_filter, "iv")
        keyClick(Qt.Key_Return)
        compare(Calls.calls(), ["watcher_filter_changed", "watcher_filter_changed", "close_watcher_picker"])
    }

    function test_leaving_the_page_closes_both() {
        App.due_date_picker_open = true
        App.watcher_picker_open = true
        App.current_page = 1
        verify(!App.due_date_picker_open)
        verify(!App.watcher_picker_open)
    }

    function inside(item, ancestor) {
        for (let i = item; i; i = i.parent) {
            if (i === ancestor)
                return true
        }
        return false
    }

    // Gives the keyboard to a control of the form as a user does: a click
    // into "Тема", then Tab.
    function focusControl(control) {
        const f = form()
        mouseClick(named("subjectField", f), 20, 16)
        const order = [findChild(named("subjectField", f), "input"),
                       findChild(named("descriptionArea", f), "input"),
                       named("priorityCombo", f), named("categoryCombo", f)]
        const steps = ["subject", "description", "priority", "category"].indexOf(control)
        for (let i = 0; i < steps; ++i)
            keyClick(Qt.Key_Tab)
        verify(order[steps].activeFocus, control)
        return order[steps]
    }

    function test_an_open_picker_owns_the_keyboard_data() {
        const rows = []
        for (const picker of ["due", "watcher"]) {
            for (const control of ["subject", "description", "priority", "category"])
                rows.push({ tag: picker + " picker over " + control, picker: picker, control: control })
        }
        return rows
    }

    function test_an_open_picker_owns_the_keyboard(data) {
        Rows.set_categories(["Сеть", "Почта", "Доступ"])
        App.category_index = 1
        const had = focusControl(data.control)
        const picker = data.picker === "due" ? duePicker() : watcherPicker()
        Calls.clear()
        typeText("abc")
        for (const key of [Qt.Key_Up, Qt.Key_Down, Qt.Key_Down, Qt.Key_Escape])
            keyClick(key)
        keyClick(Qt.Key_Tab)
        keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
        keyClick(Qt.Key_Tab)
        verify(inside(shell.Window.activeFocusItem, picker), "the keyboard stays in the picker")
        compare(App.new_ticket_subject, "")
        compare(App.new_ticket_description, "")
        compare(App.priority_index, 1)
        compare(App.category_index, 1)
        if (data.picker === "watcher") {
            compare(App.watcher_filter, "abc")
            compare(Calls.calls(), ["watcher_filter_changed", "watcher_filter_changed", "watcher_filter_changed"])
        } else {
            compare(Calls.calls(), [])
        }
        // What the handlers of the picker's ways out do.
        if (data.picker === "due")
            App.due_date_picker_open = false
        else
            App.watcher_picker_open = false
        verify(had.activeFocus, "the keyboard is back where it was")
    }

    function test_a_message_over_a_picker_gives_the_keyboard_back_to_it_data() {
        return [
            { tag: "due-date picker", picker: "due", typed: "", raised: ["apply_due_date"] },
            { tag: "watcher picker", picker: "watcher", typed: "a",
              raised: ["watcher_filter_changed", "close_watcher_picker"] },
        ]
    }

    function test_a_message_over_a_picker_gives_the_keyboard_back_to_it(data) {
        const picker = data.picker === "due" ? duePicker() : watcherPicker()
        // What the logic does when it shows a message.
        App.dialog_visible = true
        App.restore_key_focus()
        keyClick(Qt.Key_Return)
        compare(Calls.calls(), ["dialog_confirmed"])
        App.dialog_visible = false
        verify(inside(shell.Window.activeFocusItem, picker))
        Calls.clear()
        typeText(data.typed)
        keyClick(Qt.Key_Return)
        compare(App.watcher_filter, data.typed)
        compare(Calls.calls(), data.raised)
    }

    function test_enter_applies_after_a_choice_with_the_mouse_data() {
        return [
            { tag: "hour", combo: "hourCombo", index: 5, property: "due_hour_index" },
            { tag: "minute", combo: "minuteCombo", index: 3, property: "due_minute_index" },
        ]
    }

    function test_enter_applies_after_a_choice_with_the_mouse(data) {
        const picker = duePicker()
        clickCentre(dayCell(picker, 6 + 14))
        const combo = named(data.combo, picker)
        clickCentre(combo)
        tryVerify(() => combo.popup.opened)
        waitForRendering(shell)
        clickCentre(combo.popup.contentItem.itemAtIndex(data.index))
        tryVerify(() => !combo.popup.visible)
        compare(App[data.property], data.index)
        verify(!combo.activeFocus)
        keyClick(Qt.Key_Return)
        compare(Calls.calls(), ["calendar_pick_day(15)", "apply_due_date"])
    }

    function test_time_by_keyboard_alone() {
        const picker = duePicker()
        keyClick(Qt.Key_Tab)
        verify(named("hourCombo", picker).activeFocus)
        keyClick(Qt.Key_Down)
        keyClick(Qt.Key_Down)
        keyClick(Qt.Key_Tab)
        verify(named("minuteCombo", picker).activeFocus)
        keyClick(Qt.Key_Down)
        keyClick(Qt.Key_Tab)
        verify(named("hourCombo", picker).activeFocus)
        compare(App.due_hour_index, 2)
        compare(App.due_minute_index, 1)
        keyClick(Qt.Key_Return)
        compare(Calls.calls(), ["apply_due_date"])
    }

    function test_enter_applies_at_the_first_opening_after_a_sign_in() {
        App.signed_in = false
        App.current_page = 0
        mouseClick(named("loginField"), 20, 16)
        typeText("ivanov")
        keyClick(Qt.Key_Return)
        // What the sign-in and the "Создать" tab do: the sign-in page, with
        // the field that had the keyboard, goes.
        App.signed_in = true
        App.current_page = 1
        App.current_page = 2
        mouseClick(named("dueBox", form()), 60, 16)
        App.due_date_picker_open = true
        clickCentre(dayCell(named("dueDatePickerSlot").item, 6 + 14))
        keyClick(Qt.Key_Return)
        compare(Calls.calls(), ["sign_in", "open_due_date_picker", "calendar_pick_day(15)", "apply_due_date"])
    }

    function test_a_long_name_scrolls_sideways() {
        const name = "Константинопольская ".repeat(7).substring(0, 120)
        compare(name.length, 120)
        Rows.set_candidates([{ name: name, id: 1, selected: true }, { name: "Анна", id: 2, selected: false }])
        const picker = watcherPicker()
        const list = named("candidateList", picker)
        const bar = named("candidateHorizontalBar", picker)
        tryVerify(() => bar.shown)
        verify(!named("candidateScrollBar", picker).shown)
        const row = list.itemAtIndex(0)
        const text = findChild(row, "nameText")
        compare(list.contentWidth, row.implicitWidth)
        compare(row.width, 608)
        verify(text.mapToItem(list, text.implicitWidth, 0).x > list.width)
        // Sideways with the wheel over the rows to the end: the name's end
        // is in view.
        for (let i = 0; i < 50 && list.contentX < list.contentWidth - list.width; ++i)
            mouseWheel(list, 300, 20, -120, 0)
        compare(list.contentX, list.contentWidth - list.width)
        const end = text.mapToItem(list, text.implicitWidth, 0).x
        verify(end > 0 && end <= list.width, "the name ends at " + end)
        waitForRendering(shell)
        if (Rows.shots_folder !== "")
            grabImage(shell).save(Rows.shots_folder + "/watcher-picker-long-name.png")
        // The bar's arrows move it back.
        mouseMove(bar, bar.width / 2, 7)
        const back = findChild(bar, "scroll_bar_back")
        const place = list.contentX
        mouseClick(back, back.width / 2, back.height / 2)
        compare(list.contentX, place - 10)
    }
}
