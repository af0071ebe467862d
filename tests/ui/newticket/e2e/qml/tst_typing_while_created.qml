// The new-ticket page with the real handlers against the fake portal: what
// the user types into the subject and the description while the portal
// holds the create's answer stays; the created ticket takes off only its
// words still untouched at a field's start, as an edit that leaves the caret
// where the user typed; a refused one takes off nothing.
import QtQuick
import QtTest
import Vozor.App
import Vozor.Shell
import PortalShell

TestCase {
    id: testCase

    property Item shell: null

    name: "TypingWhileCreated"
    width: 900
    height: 620
    visible: true
    when: windowShown

    Component {
        id: shellComponent
        ShellView { focus: true }
    }

    function named(name, within) {
        const item = findChild(within === undefined ? shell : within, name)
        verify(item, name)
        return item
    }

    function typeText(text) {
        for (let i = 0; i < text.length; ++i)
            keyClick(text[i])
    }

    // Each row runs with "Printer" and "Line one" sent; `field` is the input
    // its edits go to, the caret at its end first. `subject` and
    // `description` are what each holds after the ticket was created, `typed`
    // what the edited field holds once "Z" is typed after the message is
    // closed (with the text set whole the caret would be at its end or start).
    // `taken`, where the sent words go from the edited field, is what the
    // field has selected as they go: they go while it still has the focus,
    // before the message takes it. The message then drops the selection, and
    // the "Z" goes in at the caret.
    function test_edits_while_the_answer_is_held_data() {
        const rows = [
            { tag: "typing after the description", field: "descriptionArea",
              edit: () => typeText(" and more"), taken: "",
              subject: "", description: " and more", typed: " and moreZ" },
            { tag: "typing after the subject, the caret back inside it", field: "subjectField",
              edit: () => { typeText(" jam"); keyClick(Qt.Key_Left); keyClick(Qt.Key_Left) },
              taken: "", subject: " jam", description: "", typed: " jZam" },
            { tag: "typing after the subject, a part of it selected", field: "subjectField",
              edit: () => {
                  typeText(" jam")
                  keyClick(Qt.Key_Left, Qt.ShiftModifier)
                  keyClick(Qt.Key_Left, Qt.ShiftModifier)
              },
              taken: "am", subject: " jam", description: "", typed: " jZam" },
            { tag: "typing after the description, a part of it selected", field: "descriptionArea",
              edit: () => {
                  typeText(" and more")
                  for (let i = 0; i < 4; ++i)
                      keyClick(Qt.Key_Left, Qt.ShiftModifier)
              },
              taken: "more", subject: "", description: " and more", typed: " and Zmore" },
            { tag: "an input method's commit after the description", field: "descriptionArea",
              edit: () => Driver.commit("«"), taken: "",
              subject: "", description: "«", typed: "«Z" },
            { tag: "typing before the subject", field: "subjectField",
              edit: () => { keyClick(Qt.Key_Home); typeText("A ") },
              subject: "A Printer", description: "", typed: "A ZPrinter" },
            { tag: "the description pasted over whole", field: "descriptionArea",
              edit: () => {
                  keyClick(Qt.Key_A, Qt.ControlModifier)
                  Driver.set_clipboard("Line one, two")
                  keyClick(Qt.Key_V, Qt.ControlModifier)
              },
              subject: "", description: "Line one, two", typed: "Line one, twoZ" }
        ]
        const table = []
        for (const row of rows)
            table.push(Object.assign({}, row, { created: true }))
        table.push({ tag: "nothing typed", created: true, subject: "", description: "" })
        table.push({ tag: "typing after the description, refused", field: "descriptionArea",
                     edit: () => typeText(" and more"), created: false,
                     subject: "Printer", description: "Line one and more", typed: "Line one and moreZ" })
        return table
    }

    // The draft stays on the page: each row begins with an empty one.
    function init() {
        App.new_ticket_subject = ""
        App.new_ticket_description = ""
    }

    function cleanup() {
        Driver.release()
    }

    function test_edits_while_the_answer_is_held(data) {
        shell = createTemporaryObject(shellComponent, testCase)
        if (App.dialog_visible)
            App.dialog_confirmed()
        App.show_new_ticket_page()
        compare(App.current_page, 2)
        const form = named("newTicketFormSlot").item
        const subject = named("subjectField", form)
        const description = named("descriptionArea", form)
        mouseClick(subject, 20, 16)
        typeText("Printer")
        mouseClick(description, 20, 20)
        typeText("Line one")
        compare(App.new_ticket_subject, "Printer")
        compare(App.new_ticket_description, "Line one")

        if (data.created)
            Driver.hold("POST", "/api/tickets", 200, '{"data":{"id":77}}')
        else
            Driver.hold("POST", "/api/tickets", 403, '{"message":"Нет доступа"}')
        const sent = Driver.count("POST", "/api/tickets")
        const create = named("createButton", form)
        mouseClick(create, create.width / 2, create.height / 2)
        tryVerify(() => Driver.count("POST", "/api/tickets") === sent + 1, 10000)

        let input = null
        if (data.field) {
            const field = named(data.field, form)
            input = findChild(field, "input")
            mouseClick(field, 20, 16)
            verify(input.activeFocus)
            keyClick(Qt.Key_End, Qt.ControlModifier)
            keyClick(Qt.Key_End)
            data.edit()
        }

        let taking = null
        const record = () => {
            if (taking === null)
                taking = { focus: input.activeFocus, selected: input.selectedText }
        }
        if (input)
            named(data.field, form).edited_at.connect(record)
        Driver.release()
        tryCompare(App, "dialog_visible", true, 10000)
        if (input)
            named(data.field, form).edited_at.disconnect(record)
        compare(App.dialog_title, data.created ? "Информация" : "Ошибка")
        if (data.created && data.taken !== undefined) {
            verify(taking !== null, "the sent words went as an edit")
            verify(taking.focus, "the field had the focus as the words went")
            compare(taking.selected, data.taken)
        }
        compare(App.new_ticket_subject, data.subject)
        compare(subject.text, data.subject)
        compare(App.new_ticket_description, data.description)
        compare(description.text, data.description)
        if (!input)
            return
        // The message closed by its key gives the field its focus back.
        keyClick(Qt.Key_Return)
        tryCompare(App, "dialog_visible", false)
        tryVerify(() => input.activeFocus)
        keyClick("Z")
        compare(input.text, data.typed)
    }
}
