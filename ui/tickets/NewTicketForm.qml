// The new-ticket page: subject, description, priority, category, due date,
// watchers and attachments, and "Создать заявку". Every value lives in App;
// every action raises an App callback. The page is 900 x 514 at y 15 of the
// page area;
// only the card's height and the rows below the title follow the texts.
import QtQuick
import Vozor.App
import Vozor.Widgets

Item {
    id: root

    readonly property var priorities: ["Низкий", "Нормальный", "Высокий", "Критический"]

    // The title and the status line share what the fixed rows leave of the
    // card; with taller texts the page scrolls.
    readonly property real titleHeight: Math.ceil(titleLabel.implicitHeight)
    readonly property real statusHeight: Math.ceil(statusLabel.implicitHeight)
    readonly property real spare: Math.max(0, 60 - titleHeight - statusHeight) / 2
    readonly property real viewportHeight: Math.max(page.height, 454 + titleHeight + statusHeight)

    width: 900
    height: 544

    FocusInView {
        flickable: page
    }

    Flickable {
        id: page
        objectName: "pageScrollView"
        y: 15
        width: 900
        height: root.height - 30
        clip: true
        interactive: false
        boundsBehavior: Flickable.StopAtBounds
        contentWidth: 900
        contentHeight: root.viewportHeight

        // Behind the content: the lists and "Описание" take the wheel first,
        // and what they pass on, or what meets no view, scrolls the page.
        WheelScroller {
            width: page.contentWidth
            height: page.contentHeight
            flickable: page
        }

        Rectangle {
            id: card
            objectName: "formCard"
            x: 10
            y: 10
            width: 880
            height: root.viewportHeight - 50
            color: Colors.white
            radius: 12
            border.width: 1
            border.color: Colors.card_border

            TextLabel {
                id: titleLabel
                objectName: "titleLabel"
                x: 12
                y: 12
                width: 856
                height: root.titleHeight + root.spare
                text: "Новая заявка"
                font.pixelSize: 20
                font.weight: 600
            }

            TextField {
                id: subjectField
                objectName: "subjectField"
                x: 12
                y: titleLabel.y + titleLabel.height + 8
                width: 856
                height: 32
                placeholder: "Тема"
                text: App.new_ticket_subject
                // The handler keeps the first 50 characters, taking the rest
                // off as an edit.
                onEdited: text => {
                    App.new_ticket_subject = text
                    App.subject_edited(text)
                }
                onEdited_at: (position, removed, added) => App.subject_edited_at(position, removed, added)

                TakenWords {
                    name: "new_ticket_subject"
                    editor: subjectField
                }
            }

            TextArea {
                id: descriptionArea
                objectName: "descriptionArea"
                x: 12
                y: subjectField.y + 32 + 8
                width: 856
                height: 82
                placeholder: "Описание"
                text: App.new_ticket_description
                onEdited: text => App.new_ticket_description = text
                onEdited_at: (position, removed, added) => App.description_edited_at(position, removed, added)
                onPasted: App.paste_screenshot()

                TakenWords {
                    name: "new_ticket_description"
                    editor: descriptionArea
                }
            }

            Item {
                id: fieldsRow
                objectName: "fieldsRow"
                x: 12
                y: descriptionArea.y + 82 + 8
                width: 856
                height: 32

                TextLabel {
                    width: 72
                    height: 32
                    text: "Приоритет"
                    verticalAlignment: Text.AlignVCenter
                    Accessible.ignored: true
                }
                DropDown {
                    objectName: "priorityCombo"
                    Accessible.name: "Приоритет"
                    x: 78
                    width: 150
                    height: 32
                    model: root.priorities
                    boundIndex: App.priority_index
                    onChosen: index => App.priority_index = index
                }

                TextLabel {
                    x: 240
                    width: 66
                    height: 32
                    text: "Категория"
                    verticalAlignment: Text.AlignVCenter
                    Accessible.ignored: true
                }
                DropDown {
                    objectName: "categoryCombo"
                    Accessible.name: "Категория"
                    x: 312
                    width: 112
                    height: 32
                    model: App.category_names
                    boundIndex: App.category_index
                    onChosen: index => App.category_index = index
                }

                TextLabel {
                    x: 440
                    width: 92
                    height: 32
                    text: "Крайний срок"
                    verticalAlignment: Text.AlignVCenter
                    Accessible.ignored: true
                }
                Rectangle {
                    id: dueBox
                    objectName: "dueBox"
                    x: 538
                    width: 170
                    height: 32
                    color: Colors.white
                    radius: 6
                    border.width: 1
                    border.color: Colors.field_border
                    // A click on the box opens the picker.
                    Accessible.role: Accessible.Button
                    Accessible.name: "Крайний срок"
                    Accessible.description: dueText.text
                    Accessible.onPressAction: App.open_due_date_picker()

                    TextLabel {
                        id: dueText
                        objectName: "dueText"
                        Accessible.ignored: true
                        x: 10
                        width: 116
                        height: 32
                        clip: true
                        // The whole date and time stay readable in 116 px.
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: 10
                        text: App.due_date_label === "" ? "Срок не установлен" : App.due_date_label
                        color: App.due_date_label === "" ? Colors.placeholder : Colors.text
                        verticalAlignment: Text.AlignVCenter
                    }
                    Rectangle {
                        x: 130
                        y: 3
                        width: 1
                        height: 26
                        color: Colors.field_border
                    }
                    GreenButton {
                        id: dueButton
                        objectName: "dueButton"
                        x: 134
                        y: 4
                        width: 24
                        height: 24
                        radius: 6
                        Accessible.name: "Выбрать срок"
                        onClicked: App.open_due_date_picker()

                        Icon {
                            anchors.centerIn: parent
                            width: 14
                            height: 14
                            name: "calendar"
                            color: Colors.white
                        }
                    }
                    // Over the text, the divider and the button's left 16 px;
                    // the box's first 20 px take no click.
                    MouseArea {
                        objectName: "dueBoxArea"
                        x: 20
                        width: 130
                        height: 32
                        cursorShape: Qt.PointingHandCursor
                        onClicked: App.open_due_date_picker()
                    }
                }
            }

            Item {
                id: sectionsRow
                x: 12
                y: fieldsRow.y + 32 + 8
                width: 856
                height: 24

                TextLabel {
                    width: 92
                    height: 24
                    text: "Наблюдатели"
                    verticalAlignment: Text.AlignVCenter
                }
                GreenButton {
                    objectName: "chooseWatchersButton"
                    x: 98
                    width: 94
                    height: 24
                    caption: "Выбрать"
                    onClicked: App.open_watcher_picker()
                }
                TextLabel {
                    objectName: "watchersCountLabel"
                    x: 198
                    width: 222
                    height: 24
                    clip: true
                    text: "Выбрано: " + App.chosen_watcher_rows.count
                    color: Colors.text_secondary
                    verticalAlignment: Text.AlignVCenter
                }

                TextLabel {
                    x: 432
                    width: 70
                    height: 24
                    text: "Вложения"
                    verticalAlignment: Text.AlignVCenter
                }
                GreenButton {
                    objectName: "addFileButton"
                    x: 508
                    width: 120
                    height: 24
                    caption: "Добавить файл"
                    onClicked: App.add_new_ticket_file()
                }
                TextLabel {
                    objectName: "filesCountLabel"
                    x: 634
                    width: 218
                    height: 24
                    clip: true
                    text: "Файлов: " + App.new_ticket_file_rows.count
                    color: Colors.text_secondary
                    verticalAlignment: Text.AlignVCenter
                }
            }

            Item {
                id: listsRow
                x: 12
                y: sectionsRow.y + 24 + 8
                width: 856
                height: 78

                FormListBox {
                    objectName: "watcherList"
                    Accessible.name: "Наблюдатели"
                    rows: App.chosen_watcher_rows
                    note: NoWatchersChosenNote {}
                    row: ChosenWatcherRow {}
                }
                FormListBox {
                    objectName: "fileList"
                    Accessible.name: "Вложения"
                    x: 432
                    rows: App.new_ticket_file_rows
                    note: NoFilesAddedNote {}
                    row: NewTicketFileRow {}
                }
            }

            // The row is the card's full width from x 12, so the button
            // stands 12 px right of the card's centre.
            Item {
                id: createRow
                x: 12
                y: listsRow.y + 78 + 8 + 20 + 8
                width: 880
                height: 34

                GreenButton {
                    objectName: "createButton"
                    x: 355
                    y: 2
                    width: 170
                    height: 30
                    caption: "Создать заявку"
                    large: true
                    onClicked: App.create_ticket()
                }
            }

            TextLabel {
                id: statusLabel
                objectName: "statusLabel"
                x: 12
                y: createRow.y + 34 + 8
                width: 856
                height: root.statusHeight + root.spare
                // One line however long, cut at the card's inner edge.
                clip: true
                text: App.new_ticket_message
                color: App.new_ticket_message_is_error ? Colors.error : Colors.success
            }
        }
    }

    ScrollBar {
        objectName: "pageScrollBar"
        flickable: page
        x: page.width - 14
        y: page.y
        height: page.height
    }
}
