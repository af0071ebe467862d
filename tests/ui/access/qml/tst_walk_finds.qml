// The walk itself: each kind of fault it must report, on a small fixture,
// and nothing on a sound control or on a click catcher hidden on purpose.
import QtQuick
import QtTest
import Vozor.Widgets
import VozorTest

Item {
    id: root
    width: 900
    height: 620

    Component {
        id: labelForButton
        Rectangle {
            width: 96
            height: 24
            TextLabel { text: "Открыть" }
            MouseArea { objectName: "openArea"; anchors.fill: parent; onClicked: {} }
        }
    }
    Component {
        id: glyphWithoutName
        GreenButton { width: 24; height: 24 }
    }
    Component {
        id: withoutRole
        Item { width: 20; height: 20; Accessible.name: "Поле" }
    }
    Component {
        id: offUnderEnabled
        Rectangle {
            width: 22
            height: 22
            Accessible.role: Accessible.Button
            Accessible.name: "Закрыть"
            Accessible.onPressAction: {}
            MouseArea { anchors.fill: parent; enabled: false; onClicked: {} }
        }
    }
    Component {
        id: catcher
        MouseArea { width: 900; height: 620; Accessible.ignored: true; onClicked: {} }
    }
    Component {
        id: soundButton
        GreenButton { width: 80; height: 24; caption: "Войти" }
    }

    TestCase {
        name: "WalkFinds"
        when: windowShown

        function test_walk_data() {
            return [
                { tag: "label standing for a button", component: labelForButton,
                  finds: "openArea (the label \"Открыть\" stands for a button)" },
                { tag: "glyph button without a name", component: glyphWithoutName, finds: "no name: push button" },
                { tag: "node without a role", component: withoutRole, finds: "no role" },
                { tag: "click area off under an enabled control", component: offUnderEnabled,
                  finds: "reads enabled while its click area is off: push button \"Закрыть\"" },
                { tag: "click catcher hidden on purpose", component: catcher, finds: "" },
                { tag: "sound button", component: soundButton, finds: "" },
            ]
        }

        function test_walk(data) {
            const fixture = createTemporaryObject(data.component, root)
            const problems = Access.problems(fixture)
            if (data.finds === "") {
                compare(problems, [])
                return
            }
            compare(problems.length, 1, JSON.stringify(problems))
            verify(problems[0].indexOf(data.finds) >= 0, problems[0])
        }
    }
}
