// The real shell in every state of shell_states.h, walked as a screen reader
// sees it: nothing the walk finds, and the names, disabled and read-only
// states the page must show.
import QtQuick
import QtTest
import Vozor.Shell
import VozorTest

TestCase {
    id: testCase

    name: "EveryPage"
    width: 900
    height: 620
    visible: true
    when: windowShown

    Component {
        id: shellComponent
        ShellView { focus: true }
    }

    function test_page_data() {
        return Access.states().map(state => ({ tag: state.name, state: state }))
    }

    function test_page(data) {
        verify(Access.show(data.state.name))
        const shell = createTemporaryObject(shellComponent, testCase)
        waitForRendering(shell)
        compare(Access.problems(shell), [])
        const nodes = Access.nodes(shell)
        for (const node of data.state.shows.concat(data.state.below))
            verify(nodes.indexOf(node) >= 0, node + " in " + JSON.stringify(nodes))
        const disabled = Access.disabled_nodes(shell)
        for (const node of data.state.disabled)
            verify(disabled.indexOf(node) >= 0, node + " reads disabled")
        const readOnly = Access.read_only_nodes(shell)
        for (const node of data.state.read_only)
            verify(readOnly.indexOf(node) >= 0, node + " reads read-only")
    }
}
