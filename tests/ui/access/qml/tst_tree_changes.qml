// The tree read after a change, with no turn of the event loop between: a
// node's children kept from an earlier read follow what was added, taken
// out or no longer ignored under it, and a dialog that comes covers what
// lies outside it at once.
import QtQuick
import QtTest
import Vozor.Widgets
import VozorTest

Item {
    id: root
    width: 900
    height: 620

    Component {
        id: buttonComponent
        GreenButton { width: 80; height: 24; caption: "Новая" }
    }

    Component {
        id: listFixture
        Rectangle {
            id: list
            property bool quiet: true
            property Item extra: null
            property alias column: column
            property alias loader: loader
            property alias label: label
            width: 300
            height: 200
            Accessible.role: Accessible.List
            Accessible.name: "Список"
            Column {
                id: column
                GreenButton { width: 80; height: 24; caption: "Первая" }
                Text {
                    id: label
                    text: "Подпись"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Accessible.ignored: list.quiet
                }
                Loader {
                    id: loader
                    active: false
                    sourceComponent: GreenButton { width: 80; height: 24; caption: "Из загрузчика" }
                }
            }
        }
    }

    Component {
        id: dialogComponent
        Rectangle {
            width: 200
            height: 100
            Accessible.role: Accessible.Dialog
            Accessible.name: "Окно"
        }
    }

    Component {
        id: pageFixture
        Item {
            property alias button: button
            property alias loader: loader
            property alias shown: shown
            width: 600
            height: 400
            GreenButton { id: button; width: 80; height: 24; caption: "Под окном" }
            Loader { id: loader; y: 100; active: false; sourceComponent: dialogComponent }
            Rectangle {
                id: shown
                y: 100
                width: 200
                height: 100
                visible: false
                Accessible.role: Accessible.Dialog
                Accessible.name: "Скрытое окно"
            }
        }
    }

    Component {
        id: twoDialogs
        Item {
            property alias first: first
            property alias firstButton: firstButton
            property alias secondButton: secondButton
            width: 600
            height: 400
            Rectangle {
                id: first
                width: 200
                height: 100
                Accessible.role: Accessible.Dialog
                Accessible.name: "Первое"
                GreenButton { id: firstButton; width: 80; height: 24; caption: "В первом" }
            }
            Item {
                x: 100
                Rectangle {
                    width: 200
                    height: 100
                    Accessible.role: Accessible.Dialog
                    Accessible.name: "Второе"
                    GreenButton { id: secondButton; width: 80; height: 24; caption: "Во втором" }
                }
            }
        }
    }

    TestCase {
        name: "TreeChanges"
        when: windowShown

        // `change` returns the item it concerns; `listed`: whether the tree
        // holds it after the change, shown or not.
        function test_children_follow_the_tree_data() {
            const made = list => createTemporaryObject(buttonComponent, list.column)
            return [
                { tag: "a button made in the list", listed: true, change: made },
                { tag: "a button taken out", listed: false, before: made,
                  change: list => { list.extra.parent = null; return list.extra } },
                { tag: "a loader's button", listed: true,
                  change: list => { list.loader.active = true; return list.loader.item } },
                { tag: "a label no longer ignored", listed: true,
                  change: list => { list.quiet = false; return list.label } },
                { tag: "a label ignored", listed: false, before: list => { list.quiet = false },
                  change: list => { list.quiet = true; return list.label } },
            ]
        }

        function test_children_follow_the_tree(data) {
            const list = createTemporaryObject(listFixture, root)
            if (data.before)
                list.extra = data.before(list) ?? null
            const before = Access.nodes(list)
            verify(before.indexOf("push button:Первая") >= 0, JSON.stringify(before))
            const item = data.change(list)
            verify(item)
            compare(Access.node_objects(list, true).indexOf(item) >= 0, data.listed,
                    JSON.stringify(Access.nodes(list)))
        }

        function test_a_dialog_covers_at_once_data() {
            return [
                { tag: "made by a loader", open: page => { page.loader.active = true },
                  close: page => { page.loader.active = false } },
                { tag: "shown", open: page => { page.shown.visible = true },
                  close: page => { page.shown.visible = false } },
            ]
        }

        function test_a_dialog_covers_at_once(data) {
            const page = createTemporaryObject(pageFixture, root)
            verify(Access.actions(page.button).indexOf("Press") >= 0)
            verify(Access.reads_shown(page.button))
            data.open(page)
            compare(Access.actions(page.button), [])
            verify(!Access.reads_shown(page.button))
            data.close(page)
            verify(Access.actions(page.button).indexOf("Press") >= 0)
            verify(Access.reads_shown(page.button))
        }

        // The one drawn last is in front: by z, then as declared, whatever
        // lies between the dialogs and the item that holds both.
        function test_the_dialog_drawn_last_is_in_front_data() {
            return [
                { tag: "declared last", z: 0, front: "second" },
                { tag: "raised", z: 1, front: "first" },
            ]
        }

        function test_the_dialog_drawn_last_is_in_front(data) {
            const fixture = createTemporaryObject(twoDialogs, root)
            fixture.first.z = data.z
            const inFront = data.front === "first" ? fixture.firstButton : fixture.secondButton
            const behind = data.front === "first" ? fixture.secondButton : fixture.firstButton
            verify(Access.reads_shown(inFront))
            verify(!Access.reads_shown(behind))
            compare(Access.actions(behind), [])
        }
    }
}
