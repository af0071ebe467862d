// A TestCase that shows one page in a 900 x 544 content area (the window's
// area under the header) with App reset, and fails on any warning.
import QtQuick
import QtTest
import Vozor.App
import PagesTest

TestCase {
    id: testCase

    // The page under test, created by init().
    property Component pageComponent: null
    property Item area: null
    property Item page: null

    width: 900
    height: 616
    visible: true
    when: windowShown

    Component {
        id: areaComponent
        Item {
            y: 72
            width: 900
            height: 544
        }
    }

    function init() {
        failOnWarning(/.*/)
        App.signed_in = true
        App.current_page = 1
        App.files_message = ""
        App.settings_message = ""
        App.settings_message_is_error = false
        App.server_address = ""
        App.update_server_address = ""
        App.check_updates_at_start = true
        App.autostart_enabled = true
        App.app_version = "1.1.185"
        App.version_date = "17.02.2026 22:04"
        App.developer_name = "Разработчик"
        App.product_slogan = "Девиз"
        App.founding_date = "03.08.2025"
        App.first_version_date = "24.09.2025 04:21"
        App.developer_site_host = "dev.example"
        App.product_site_host = "product.example"
        Rows.set_files([])
        area = createTemporaryObject(areaComponent, testCase)
        page = pageComponent.createObject(area, { width: 900, height: 544 })
        verify(page)
        Calls.clear()
    }

    function cleanup() {
        if (page)
            page.destroy()
        page = null
    }

    function named(name, from) {
        const item = findChild(from === undefined ? page : from, name)
        verify(item, name)
        return item
    }

    // An item's rectangle in content-area coordinates.
    function rectOf(item) {
        const p = item.mapToItem(area, 0, 0)
        return Qt.rect(p.x, p.y, item.width, item.height)
    }

    function compareRect(item, x, y, w, h, what) {
        const r = rectOf(item)
        compare(Qt.rect(Math.round(r.x), Math.round(r.y), Math.round(r.width), Math.round(r.height)),
                Qt.rect(x, y, w, h), what)
    }

    function clickCentre(item) {
        mouseClick(item, item.width / 2, item.height / 2)
    }

    function textsOf(root) {
        const found = []
        const walk = item => {
            if (item.text !== undefined && typeof item.text === "string" && item.font !== undefined)
                found.push(item)
            for (let i = 0; i < item.children.length; ++i)
                walk(item.children[i])
        }
        walk(root)
        return found
    }

    function saveShot(name) {
        if (Rows.screenshots === "")
            return
        const image = grabImage(area)
        image.save(Rows.screenshots + "/" + name + ".png")
    }
}
