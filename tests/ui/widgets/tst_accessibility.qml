// What assistive technologies read of the widgets and what they can do
// with them: names from the placeholder or the holder, no password text,
// the real read-only and disabled states, actions that run only while a
// control is enabled, and no inner label read twice.
import QtQuick
import QtTest
import Vozor.Widgets
import VozorTest

Item {
    id: top
    width: 900
    height: 700

    Component { id: fieldComponent; TextField { width: 300 } }
    Component { id: labelledField; TextField { width: 300; Accessible.name: "Адрес сервера:" } }
    Component { id: renamedField; TextField { width: 300; placeholder: "Тема"; Accessible.name: "Тема заявки" } }
    Component { id: areaComponent; TextArea { width: 300; height: 80 } }
    Component { id: titledArea; TextArea { width: 300; height: 80; Accessible.name: "Создание комментария" } }
    Component { id: buttonComponent; GreenButton { width: 80; height: 24; caption: "Скачать" } }
    Component { id: checkComponent; CheckBox { text: "Автозапуск" } }
    Component { id: dialogButtonComponent; DialogButton { width: 100; text: "OK" } }
    Component {
        id: dropDownComponent
        DropDown { width: 150; model: ["Низкий", "Нормальный"]; boundIndex: 1 }
    }
    Component {
        id: labelledDropDown
        DropDown { width: 150; model: ["Низкий", "Нормальный"]; boundIndex: 1; Accessible.name: "Приоритет" }
    }
    // Tied to its holder as the new-ticket form ties it to the window.
    Component {
        id: priorityDropDown
        DropDown {
            id: box
            property int held: 1
            width: 150
            model: ["Низкий", "Нормальный", "Высокий", "Критический"]
            boundIndex: box.held
            onChosen: index => box.held = index
            Accessible.name: "Приоритет"
        }
    }
    Component {
        id: dialogComponent
        MessageDialog { title: "Доступно обновление"; message: "Версия 1.5.0"; progress_visible: true }
    }
    Component {
        id: spyComponent
        SignalSpy {}
    }

    Flickable {
        id: view
        width: 200
        height: 100
        interactive: false
        contentHeight: 300
    }
    ScrollBar {
        id: bar
        flickable: view
        x: view.width - 14
        height: view.height
    }

    TestCase {
        name: "Accessibility"
        when: windowShown

        function read(item) {
            return TestSupport.accessible(item)
        }

        function input(holder) {
            const found = findChild(holder, "input")
            verify(found)
            return found
        }

        function test_password_field_reads_no_text() {
            const field = createTemporaryObject(fieldComponent, top, { placeholder: "Пароль", input_type: 1 })
            mouseClick(field, 20, 16)
            for (const key of [Qt.Key_S, Qt.Key_E, Qt.Key_C])
                keyClick(key)
            compare(field.text, "sec")
            let seen = read(input(field))
            compare(seen.role, Accessible.EditableText)
            compare(seen.name, "Пароль")
            verify(seen.password)
            compare(seen.value, "")
            verify(!("text" in seen), "a password field offers no text")
            // The mode is read anew: a plain field reads its text again.
            field.input_type = 0
            seen = read(input(field))
            verify(!seen.password)
            compare(seen.value, "sec")
            compare(seen.text, "sec")
        }

        function test_field_names_data() {
            return [
                { tag: "field by its placeholder", component: fieldComponent, placeholder: "Поиск", reads: "Поиск" },
                { tag: "field by the label beside it", component: labelledField, placeholder: "", reads: "Адрес сервера:" },
                { tag: "holder's name over the placeholder", component: renamedField, placeholder: "Тема", reads: "Тема заявки" },
                { tag: "area by its placeholder", component: areaComponent, placeholder: "Описание", reads: "Описание" },
                { tag: "area by its section's title", component: titledArea, placeholder: "", reads: "Создание комментария" },
            ]
        }

        function test_field_names(data) {
            const holder = createTemporaryObject(data.component, top, { placeholder: data.placeholder })
            const seen = read(input(holder))
            compare(seen.name, data.reads)
            verify(seen.exposed)
            verify(seen.focusable)
            // Only the input is read; the holder and the placeholder text are not.
            verify(!read(holder).exposed)
            compare(seen.children, 0)
        }

        function test_text_area_reads_its_real_state_data() {
            return [
                { tag: "read-only", read_only: true },
                { tag: "editable", read_only: false },
            ]
        }

        function test_text_area_reads_its_real_state(data) {
            const area = createTemporaryObject(areaComponent, top, { read_only: data.read_only, text: "Текст" })
            const seen = read(input(area))
            compare(seen.read_only, data.read_only)
            compare(seen.editable, !data.read_only)
            compare(seen.value, "Текст")
            compare(seen.text, "Текст")
        }

        function test_actions_run_like_a_click_data() {
            return [
                { tag: "button", component: buttonComponent, action: "Press", signalName: "clicked" },
                { tag: "check box", component: checkComponent, action: "Toggle", signalName: "toggled" },
                { tag: "dialog button", component: dialogButtonComponent, action: "Press", signalName: "clicked" },
            ]
        }

        function test_actions_run_like_a_click(data) {
            const control = createTemporaryObject(data.component, top)
            const spy = createTemporaryObject(spyComponent, top, { target: control, signalName: data.signalName })
            const seen = read(control)
            verify(seen.exposed)
            verify(!seen.disabled)
            verify(seen.actions.indexOf(data.action) >= 0, seen.actions)
            // A click alone does not reach these; the keyboard does not.
            verify(!seen.focusable)
            TestSupport.act(control, data.action)
            compare(spy.count, 1)
        }

        function test_check_box_reads_its_state() {
            const box = createTemporaryObject(checkComponent, top)
            compare(read(box).name, "Автозапуск")
            verify(!read(box).checked)
            TestSupport.act(box, "Toggle")
            verify(box.checked)
            verify(read(box).checked)
        }

        // The close mark is greyed while a download runs: it reads disabled
        // and a press of assistive technologies does nothing.
        function test_greyed_close_mark_reads_disabled() {
            const dialog = createTemporaryObject(dialogComponent, top)
            const spy = createTemporaryObject(spyComponent, top, { target: dialog, signalName: "close_clicked" })
            const close = findChild(dialog, "closeButton")
            let seen = read(close)
            compare(seen.name, "Закрыть")
            verify(seen.disabled)
            TestSupport.act(close, "Press")
            compare(spy.count, 0)
            dialog.progress_visible = false
            seen = read(close)
            verify(!seen.disabled)
            TestSupport.act(close, "Press")
            compare(spy.count, 1)
        }

        function test_inner_labels_are_not_read_twice_data() {
            return [
                { tag: "button", component: buttonComponent, name: "Скачать" },
                { tag: "check box", component: checkComponent, name: "Автозапуск" },
                { tag: "dialog button", component: dialogButtonComponent, name: "OK" },
            ]
        }

        function test_inner_labels_are_not_read_twice(data) {
            const control = createTemporaryObject(data.component, top)
            const seen = read(control)
            compare(seen.name, data.name)
            compare(seen.children, 0)
        }

        // Each entry as [name, selected].
        function entries(box) {
            return TestSupport.accessible_children(box).map(entry => [entry.name, entry.selected])
        }

        function test_drop_down_reads_its_label_and_its_choice_data() {
            return [
                { tag: "named by its holder", component: labelledDropDown, name: "Приоритет" },
                { tag: "named by its choice", component: dropDownComponent, name: "Нормальный" },
            ]
        }

        function test_drop_down_reads_its_label_and_its_choice(data) {
            const box = createTemporaryObject(data.component, top)
            const seen = read(box)
            compare(seen.role, Accessible.ComboBox)
            compare(seen.name, data.name)
            compare(seen.value, "Нормальный")
            // What a screen reader speaks beside the name as the focus comes.
            compare(seen.description, "Нормальный")
            // Its entries, and no inner label.
            compare(entries(box), [["Низкий", false], ["Нормальный", true]])
            for (const [i, entry] of TestSupport.accessible_children(box).entries()) {
                compare(entry.role, Accessible.ListItem)
                compare(entry.index, i)
                // Only the chosen one shows, as the box's text.
                compare(entry.showing, entry.selected)
            }
        }

        function test_drop_down_reads_each_new_choice_data() {
            return [
                { tag: "Down", keys: [Qt.Key_Down], value: "Высокий", index: 2 },
                { tag: "Down twice", keys: [Qt.Key_Down, Qt.Key_Down], value: "Критический", index: 3 },
                { tag: "Down past the end", keys: [Qt.Key_Down, Qt.Key_Down, Qt.Key_Down], value: "Критический", index: 3 },
                { tag: "Up", keys: [Qt.Key_Up], value: "Низкий", index: 0 },
                { tag: "Home", keys: [Qt.Key_Down, Qt.Key_Home], value: "Низкий", index: 0 },
                { tag: "End", keys: [Qt.Key_End], value: "Критический", index: 3 },
            ]
        }

        function test_drop_down_reads_each_new_choice(data) {
            const box = createTemporaryObject(priorityDropDown, top)
            box.forceActiveFocus()
            for (const key of data.keys)
                keyClick(key)
            compare(box.held, data.index)
            const seen = read(box)
            compare(seen.value, data.value)
            compare(seen.description, data.value)
            const all = TestSupport.accessible_children(box)
            compare(all.filter(entry => entry.selected).map(entry => entry.name), [data.value])
            // The chosen entry is where the keys act, and shows.
            compare(all.filter(entry => entry.focused).map(entry => entry.name), [data.value])
            verify(all[data.index].showing)
        }

        function test_drop_down_entries_follow_the_model() {
            const box = createTemporaryObject(dropDownComponent, top)
            compare(entries(box).length, 2)
            box.model = ["Сеть", "Принтеры", "Почта"]
            box.boundIndex = 2
            compare(read(box).value, "Почта")
            compare(entries(box), [["Сеть", false], ["Принтеры", false], ["Почта", true]])
            box.model = ["Сеть"]
            compare(entries(box), [["Сеть", false]])
            compare(read(box).value, "")
            // Nothing chosen: no entry has the keys, even with the keyboard in the box.
            box.forceActiveFocus()
            compare(TestSupport.accessible_children(box).filter(entry => entry.focused).length, 0)
        }

        function test_edit_menu_entries_read_their_state() {
            const area = createTemporaryObject(areaComponent, top, { read_only: true, text: "Текст" })
            mouseClick(area, 20, 20, Qt.RightButton)
            tryVerify(() => area.menu !== null && area.menu.opened)
            const cut = area.menu.itemAt(0)
            const selectAll = area.menu.itemAt(3)
            compare(read(cut).role, Accessible.MenuItem)
            compare(read(cut).name, "Вырезать")
            verify(read(cut).disabled)
            verify(!read(selectAll).disabled)
            TestSupport.act(selectAll, "Press")
            compare(input(area).selectedText, "Текст")
            tryVerify(() => !area.menu.visible)
        }

        function test_scroll_bar_steps() {
            view.contentY = 0
            TestSupport.act(bar, "Increase")
            compare(view.contentY, 10)
            TestSupport.act(bar, "Decrease")
            compare(view.contentY, 0)
        }
    }
}
