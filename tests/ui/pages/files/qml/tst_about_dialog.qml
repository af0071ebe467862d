import QtQuick
import QtTest
import Vozor.App
import Vozor.Pages
import PagesTest

PagesTestCase {
    name: "AboutDialog"

    pageComponent: Component { AboutDialog {} }

    function shownTexts() {
        return textsOf(page).map(item => item.text)
    }

    function test_content() {
        compareRect(named("aboutCard"), 175, 57, 550, 430, "card")
        const texts = shownTexts()
        for (const expected of ["О Программе", "Девиз", "Сведения", "Разработчик:", "Разработчик",
                                "Текущая версия:", "1.1.185", "Дата версии:", "17.02.2026 22:04",
                                "Дата основания проекта:", "03.08.2025", "Дата первой версии приложения:",
                                "24.09.2025 04:21", "dev.example", "product.example", "Закрыть"])
            verify(texts.indexOf(expected) >= 0, expected)
        compare(named("value", named("productSiteRow")).color, "#2e6bb8")
        saveShot("about-page")
    }

    function test_versions_follow_the_window() {
        App.app_version = ""
        compare(named("value", named("versionRow")).text, "")
        App.version_date = "01.01.2027 10:00"
        compare(named("value", named("versionDateRow")).text, "01.01.2027 10:00")
    }

    function test_clicks_raise_their_callbacks_and_keys_do_nothing() {
        clickCentre(named("value", named("developerSiteRow")))
        clickCentre(named("value", named("productSiteRow")))
        keyClick(Qt.Key_Return)
        keyClick(Qt.Key_Escape)
        clickCentre(named("closeButton"))
        compare(Calls.calls(), ["open_developer_site", "open_product_site", "close_about"])
    }

    function test_close_button_colours() {
        const button = named("closeButton")
        mouseMove(button, 10, 10)
        mousePress(button, 10, 10)
        compare(button.color, "#4f9f37")
        compare(button.border.color, "#3f7a2e")
        mouseRelease(button, 10, 10)
        mouseMove(button, 10, 12)
        mouseMove(button, -30, -30)
        tryCompare(button, "color", "#59ae3c")
        compare(button.border.color, "#4f9a37")
    }
}
