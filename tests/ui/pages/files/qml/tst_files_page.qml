import QtQuick
import QtTest
import Vozor.App
import Vozor.Pages
import PagesTest

PagesTestCase {
    name: "FilesPage"

    pageComponent: Component { FilesPage {} }

    readonly property var threeFiles: [
        { id: 30, title: "Устав", description: "Редакция 2", file_name: "charter.pdf" },
        { id: 10, title: "Инструкция", description: "", file_name: "manual.pdf" },
        { id: 5000000003, title: "Отчёт", description: "За год", file_name: "report.pdf" }]

    function list() {
        return named("fileList")
    }

    // The rows that exist, top to bottom, once the list has taken its model.
    function rows() {
        list().forceLayout()
        const found = []
        const children = list().contentItem.children
        for (let i = 0; i < children.length; ++i) {
            if (children[i].objectName === "fileRow")
                found.push(children[i])
        }
        found.sort((a, b) => a.y - b.y)
        return found
    }

    function test_layout() {
        const title = named("title")
        compare(title.text, "Файлы")
        compare(title.font.pixelSize, 20)
        const h = named("headerRow").height
        compare(h, Math.max(24, Math.ceil(title.implicitHeight)))
        compareRect(named("headerRow"), 24, 39, 852, h, "header row")
        compareRect(named("refreshButton"), 696, 39, 180, 24, "refresh button")
        const card = named("listCard")
        compare(card.color, "#ffffff")
        compare(card.border.color, "#e0d8c9")
        compare(card.radius, 12)
        const s = named("status").height
        compareRect(card, 24, 15 + 36 + h, 852, 442 - h - s, "card")
        compare(rectOf(named("status")).y + s, 15 + 490)
        // Every text that sets no size of its own is drawn at 12 px.
        App.files_message = "Файл сохранён: /home/u/Downloads/a.pdf"
        compare(named("status").font.pixelSize, 12)
        compare(named("status").text, App.files_message)
    }

    // A long status is cut at the line's right edge, 24 px before the page's.
    function test_a_long_status_is_cut_at_its_edge() {
        const status = named("status")
        const band = rectOf(status)
        const strip = () => {
            waitForRendering(page)
            const image = grabImage(area)
            const seen = []
            for (let x = band.x + band.width; x < 900; ++x)
                for (let y = band.y; y < band.y + band.height; ++y)
                    seen.push(image.pixel(x, y).toString())
            return seen
        }
        const empty = strip()
        App.files_message = "Файл сохранен: /home/user/" + "Загрузки/".repeat(30) + "отчёт.pdf"
        verify(status.implicitWidth > 900)
        compare(status.width, 852)
        compare(strip(), empty)
    }

    function test_refresh_clicks_each_raise_refresh_files() {
        const button = named("refreshButton")
        clickCentre(button)
        clickCentre(button)
        compare(Calls.calls(), ["refresh_files", "refresh_files"])
    }

    function test_refresh_colours_follow_the_pointer() {
        const button = named("refreshButton")
        mouseMove(button, 10, 10)
        tryCompare(button, "color", "#70c154")
        mousePress(button, 10, 10)
        tryCompare(button, "color", "#5cab42")
        compare(button.border.color, "#3f7a2e")
        mouseRelease(button, 10, 10)
        tryCompare(button, "color", "#70c154")
        compare(button.border.color, "#478a33")
    }

    function test_rows_follow_the_model_and_download_the_clicked_file() {
        Rows.set_files(threeFiles)
        waitForRendering(page)
        const shown = rows()
        compare(shown.length, 3)
        compare(shown.map(row => named("title", row).text), ["Устав", "Инструкция", "Отчёт"])
        compare(named("description", shown[0]).color, "#6a756f")
        compare(named("title", shown[0]).font.pixelSize, 12)
        clickCentre(named("downloadButton", shown[2]))
        compare(Calls.calls(), ["download_file(5000000003, report.pdf)"])
        saveShot("files-page")
    }

    function test_row_cells_share_the_width() {
        // A short text: the button grows to 180 and the text takes the rest.
        Rows.set_files([threeFiles[0]])
        waitForRendering(page)
        let row = rows()[0]
        compare(named("textColumn", row).width, 664)
        compare(named("downloadButton", row).x, 672)
        compare(named("downloadButton", row).width, 180)
        compare(row.height, Math.max(24, named("title", row).height + named("description", row).height))
        compare(row.width, 852)
    }

    function test_a_wide_title_widens_the_content_only_while_in_view() {
        const files = [{ id: 1, title: "Ш".repeat(120), description: "", file_name: "wide.pdf" }]
        for (let n = 2; n <= 60; ++n)
            files.push({ id: n, title: "Файл " + n, description: "Описание", file_name: n + ".pdf" })
        Rows.set_files(files)
        waitForRendering(page)
        const wide = rows()[0]
        const titleWidth = Math.ceil(named("title", wide).implicitWidth)
        verify(titleWidth > 772)
        compare(wide.implicitWidth, titleWidth + 80)
        compare(list().contentWidth, titleWidth + 80)
        verify(named("horizontalBar").shown)
        verify(named("verticalBar").shown)
        compare(named("horizontalBar").width, 838)
        compare(named("verticalBar").height, named("listCard").height - 14)
        saveShot("files-page-wide")
        // The button keeps 72 and is pushed past the right edge.
        compare(named("downloadButton", wide).width, 72)
        compare(named("downloadButton", wide).x, titleWidth + 8)

        list().contentY = list().contentHeight - list().height
        waitForRendering(page)
        verify(rows()[0].y > 0)
        compare(list().contentWidth, 852)
        verify(!named("horizontalBar").shown)
        compare(named("verticalBar").height, named("listCard").height)
    }

    function test_only_rows_in_view_exist() {
        Rows.set_numbered_files(2000)
        waitForRendering(page)
        const shown = rows()
        verify(shown.length > 5)
        const rowHeight = shown[0].height
        verify(shown.length <= Math.ceil(list().height / rowHeight) + 1, shown.length)
        compare(list().contentHeight, 2000 * rowHeight)
        saveShot("files-page-long")
    }

    function test_a_new_list_keeps_the_place() {
        Rows.set_numbered_files(100)
        waitForRendering(page)
        const rowHeight = rows()[0].height
        list().contentY = 40 * rowHeight
        waitForRendering(page)
        compare(named("title", rows()[0]).text, "Файл 41")
        Rows.set_numbered_files(100)
        waitForRendering(page)
        compare(list().contentY, 40 * rowHeight)
        compare(named("title", rows()[0]).text, "Файл 41")
    }

    // After rows came or went above the scrolled list, the wheel still
    // reaches the first row and stops at the last one.
    function test_wheel_reaches_both_ends_after_rows_above_changed_data() {
        const listed = []
        for (let n = 1; n <= 60; ++n)
            listed.push({ id: n, title: "Файл " + n, description: "Описание", file_name: n + ".pdf" })
        const arrived = [{ id: 62, title: "Файл 62", file_name: "62.pdf" },
                         { id: 61, title: "Файл 61", file_name: "61.pdf" }]
        return [
            { tag: "rows arrived above", listed: listed, next: arrived.concat(listed) },
            { tag: "rows left above", listed: listed, next: listed.slice(3) },
        ]
    }

    function test_wheel_reaches_both_ends_after_rows_above_changed(data) {
        Rows.set_files(data.listed)
        waitForRendering(page)
        const view = list()
        mouseWheel(view, 400, 100, 0, -720)
        compare(view.contentY - view.originY, 360)
        Rows.set_files(data.next)
        waitForRendering(page)

        mouseWheel(view, 400, 100, 0, -120 * 200)
        waitForRendering(page)
        const rowHeight = rows()[0].height
        compare(view.contentY - view.originY, rowHeight * data.next.length - view.height)
        const bottom = rows()[rows().length - 1]
        compare(bottom.y + rowHeight - view.contentY, view.height)
        compare(named("title", bottom).text, data.next[data.next.length - 1].title)

        mouseWheel(view, 400, 100, 0, 120 * 200)
        waitForRendering(page)
        compare(view.contentY - view.originY, 0)
        compare(rows()[0].y, view.contentY)
        compare(named("title", rows()[0]).text, data.next[0].title)
    }

    function test_an_empty_list_shows_an_empty_card() {
        waitForRendering(page)
        compare(rows().length, 0)
        compare(list().contentHeight, 0)
        compare(list().contentWidth, 852)
        verify(!named("verticalBar").shown)
        verify(!named("horizontalBar").shown)
    }
}
