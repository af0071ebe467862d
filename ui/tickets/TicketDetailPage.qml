// Page 7: one ticket. The header card (title, six fields, description, files,
// watchers and the action bar), the comment editor with its buttons and
// files, and the comments, in one column that scrolls as a whole. Everything
// shown is read from App; the page keeps only what it draws (scroll places,
// pointer states), so each visit starts at the top.
//
// Each button raises a callback of the page. Those of "Завершить заявку",
// "Сохранить изменения" and "📅" reach nothing: the portal has no call for
// the first two, and the due-date picker edits the new ticket's draft, not
// this ticket.
import QtQuick
import Vozor.App
import Vozor.Widgets

Item {
    id: root

    // The comment buttons' go on to App.
    signal complete_ticket_clicked()
    signal due_date_clicked()
    signal save_changes_clicked()
    signal add_file_clicked()
    signal send_clicked()

    onAdd_file_clicked: App.add_comment_file()
    onSend_clicked: App.send_comment()

    // qint64 is unknown to the linter.
    // qmllint disable type
    readonly property string titleText: "Заявка #" + App.ticket_id + "  " + (App.ticket_subject !== "" ? App.ticket_subject : "Тема заявки")
    readonly property string titleHint: "Заявка #" + App.ticket_id + "  " + (App.ticket_subject_short !== "" ? App.ticket_subject_short : "Тема заявки")
    // qmllint enable type
    readonly property string dueText: App.ticket_due_at === "" || App.ticket_due_at === "Не установлен" || App.ticket_due_at === "не установлен" ? "не указан" : App.ticket_due_at

    // Lays out the text of the comments within a screen of the view, above
    // and below; a laid-out comment stays so, so rows above the view keep
    // their height while the page scrolls down.
    function realizeComments() {
        const top = pageScroll.contentY - pageScroll.height - commentsList.y
        const bottom = pageScroll.contentY + 2 * pageScroll.height - commentsList.y
        for (let round = 0; round < 4; ++round) {
            commentsList.forceLayout()
            let changed = false
            for (let i = 0; i < commentsRepeater.count; ++i) {
                const row = commentsRepeater.itemAt(i) as CommentRow
                if (row === null || row.realized)
                    continue
                if (row.y > bottom)
                    break
                if (row.y + row.height >= top) {
                    row.realize()
                    changed = true
                }
            }
            if (!changed)
                return
        }
    }

    // Lays out the comments that came into reach, once per event loop turn.
    Timer {
        id: realizeTimer
        interval: 0
        onTriggered: root.realizeComments()
    }

    FocusInView {
        flickable: pageScroll
    }

    Flickable {
        id: pageScroll
        objectName: "pageScroll"
        x: 0
        y: 15
        width: 900
        height: Math.max(0, root.height - 30)
        clip: true
        interactive: false
        boundsBehavior: Flickable.StopAtBounds
        contentWidth: Math.max(width, pageColumn.implicitWidth)
        contentHeight: Math.max(height, pageColumn.implicitHeight)
        onContentYChanged: {
            if (!realizeTimer.running)
                realizeTimer.start()
        }

        // Behind the content: takes the wheel wherever no inner list does.
        WheelScroller {
            width: pageScroll.contentWidth
            height: pageScroll.contentHeight
            flickable: pageScroll
        }

        Column {
            id: pageColumn
            objectName: "pageColumn"
            width: 900
            topPadding: 24
            bottomPadding: 24
            spacing: 10

            Rectangle {
                id: headerCard
                objectName: "headerCard"
                x: 24
                width: 852
                height: 262
                color: Colors.list_background
                border.width: 1
                border.color: Colors.field_border
                radius: 10

                HintButton {
                    id: titleButton
                    objectName: "titleButton"
                    x: 232
                    y: 14
                    width: 396
                    height: 30
                    text: root.titleText
                    hint_text: root.titleHint
                    font_size: 18
                    font_weight: 700
                    text_color: "#243b57"
                    anchored: true
                    hint_max_width: 876
                    anchor_width: 396
                    own_origin: true
                }

                Repeater {
                    model: [
                        { label: "Создана:", value: App.ticket_created_at, fallback: "—", labelWidth: 72 },
                        { label: "Статус:", value: App.ticket_status, fallback: "—", labelWidth: 96 },
                        { label: "Исполнитель:", value: App.ticket_assignee, fallback: "Не назначен", labelWidth: 96 },
                        { label: "Постановщик:", value: App.ticket_requester, fallback: "—", labelWidth: -1 },
                        { label: "Категория:", value: App.ticket_category, fallback: "—", labelWidth: 96 },
                        { label: "Организация:", value: App.ticket_organization, fallback: "—", labelWidth: 96 }
                    ]

                    delegate: Rectangle {
                        id: fieldBox

                        required property var modelData
                        required property int index

                        objectName: "field" + index
                        x: 14
                        y: 14 + 34 * index
                        width: 210
                        height: 32
                        color: Colors.white
                        border.width: 1
                        border.color: Colors.field_border
                        radius: 6

                        TextLabel {
                            id: fieldLabel
                            objectName: "label"
                            x: 10
                            width: fieldBox.modelData.labelWidth >= 0 ? fieldBox.modelData.labelWidth : Math.ceil(implicitWidth)
                            height: 32
                            text: fieldBox.modelData.label
                            color: "#243b57"
                            font.pixelSize: 14
                            font.weight: 700
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                        }

                        HintButton {
                            id: fieldValue
                            objectName: "value"
                            x: fieldBox.index === 0 ? 82 : fieldBox.modelData.labelWidth >= 0 ? 108 : fieldLabel.width + 10
                            width: fieldBox.index === 0 ? 118 : fieldBox.modelData.labelWidth >= 0 ? 92 : 190 - fieldLabel.width
                            height: 32
                            text: fieldBox.modelData.value !== "" ? fieldBox.modelData.value : fieldBox.modelData.fallback
                            font_size: 12
                            text_color: "#2d3640"
                            own_origin: true
                        }
                    }
                }

                Rectangle {
                    id: descriptionBox
                    objectName: "descriptionBox"
                    x: 224
                    y: 52
                    width: 404
                    height: 132
                    color: Colors.white
                    border.width: 1
                    border.color: Colors.field_border
                    radius: 6

                    Loader {
                        objectName: "noDescriptionSlot"
                        active: App.ticket_description === ""
                        sourceComponent: TextLabel {
                            objectName: "noDescriptionNote"
                            x: 12
                            width: 380
                            height: 132
                            text: "ОПИСАНИЯ НЕТ"
                            color: "#4a4a4a"
                            font.pixelSize: 16
                            font.weight: 700
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            clip: true
                        }
                    }
                    Loader {
                        objectName: "descriptionSlot"
                        active: App.ticket_description !== ""
                        sourceComponent: DescriptionView { objectName: "descriptionView" }
                    }
                }

                Rectangle {
                    objectName: "filesBox"
                    x: 628
                    y: 14
                    width: 210
                    height: 98
                    color: Colors.white
                    border.width: 1
                    border.color: Colors.field_border
                    radius: 6

                    TextLabel {
                        y: 8
                        width: 210
                        height: implicitHeight
                        text: "Файлы"
                        color: "#243b57"
                        font.pixelSize: 14
                        font.weight: 700
                        horizontalAlignment: Text.AlignHCenter
                    }

                    ScrolledColumn {
                        id: filesScroll
                        objectName: "filesScroll"
                        x: 8
                        y: 32
                        width: 201
                        height: 64
                        column_width: 184
                        centred: true
                        Accessible.name: "Файлы"
                        spacing: 2

                        EmptyListNote {
                            objectName: "noFilesNote"
                            visible: filesRepeater.count === 0
                            width: 184
                            text: "Файлов нет"
                        }
                        Repeater {
                            id: filesRepeater
                            model: App.ticket_file_rows
                            delegate: TicketFileRow {}
                        }
                    }
                }

                Rectangle {
                    objectName: "watchersBox"
                    x: 628
                    y: 118
                    width: 210
                    height: 98
                    color: Colors.white
                    border.width: 1
                    border.color: Colors.field_border
                    radius: 6

                    TextLabel {
                        x: 10
                        y: 8
                        width: 190
                        height: implicitHeight
                        text: "Наблюдатели"
                        color: "#243b57"
                        font.pixelSize: 14
                        font.weight: 700
                    }

                    ScrolledColumn {
                        id: watchersScroll
                        objectName: "watchersScroll"
                        x: 8
                        y: 32
                        width: 194
                        height: 58
                        spacing: 2
                        Accessible.name: "Наблюдатели"

                        EmptyListNote {
                            objectName: "noWatchersNote"
                            visible: watchersRepeater.count === 0
                            width: watchersScroll.view.contentWidth
                            text: "Наблюдателей нет"
                        }
                        Repeater {
                            id: watchersRepeater
                            model: App.ticket_watcher_rows
                            delegate: WatcherRow {}
                        }
                    }
                }

                Item {
                    objectName: "actionBar"
                    x: 144
                    y: 222
                    width: 694
                    height: 34

                    GreenButton {
                        objectName: "completeButton"
                        width: 170
                        height: 24
                        caption: "Завершить заявку"
                        onClicked: root.complete_ticket_clicked()
                    }

                    Rectangle {
                        x: 180
                        width: 150
                        height: 34
                        color: Colors.white
                        border.width: 1
                        border.color: Colors.field_border
                        radius: 6

                        HintButton {
                            id: dueValue
                            objectName: "dueValue"
                            x: 10
                            width: 130
                            height: 34
                            text: root.dueText
                            font_size: 13
                            own_origin: true
                        }
                    }

                    Rectangle {
                        x: 340
                        width: 34
                        height: 34
                        color: Colors.white
                        border.width: 1
                        border.color: Colors.field_border
                        radius: 6

                        GreenButton {
                            objectName: "calendarButton"
                            width: 24
                            height: 24
                            radius: 6
                            Accessible.name: "📅"
                            onClicked: root.due_date_clicked()

                            Icon {
                                objectName: "calendarIcon"
                                x: 5
                                y: 5
                                width: 14
                                height: 14
                                name: "calendar"
                                color: Colors.white
                            }
                        }
                    }

                    Rectangle {
                        x: 384
                        width: 100
                        height: 34
                        color: Colors.white
                        border.width: 1
                        border.color: Colors.field_border
                        radius: 6

                        HintButton {
                            id: priorityValue
                            objectName: "priorityValue"
                            x: 10
                            width: 80
                            height: 34
                            text: App.ticket_priority !== "" ? App.ticket_priority : "Нормальный"
                            font_size: 13
                            own_origin: true
                        }
                    }

                    GreenButton {
                        objectName: "saveButton"
                        x: 494
                        width: 200
                        height: 24
                        caption: "Сохранить изменения"
                        onClicked: root.save_changes_clicked()
                    }
                }
            }

            Rectangle {
                x: 24
                width: 852
                height: 1
                color: "#dccfc3"
            }

            TextLabel {
                x: 24
                width: 852
                height: implicitHeight
                text: "Создание комментария"
                color: "#5a6670"
                font.pixelSize: 14
            }

            TextArea {
                id: commentEditor
                objectName: "commentEditor"
                x: 24
                width: 852
                height: 86
                Accessible.name: "Создание комментария"
                text: App.comment_text
                onEdited: text => App.comment_text = text
                onEdited_at: (position, removed, added) => App.comment_edited(position, removed, added)

                TakenWords {
                    name: "comment_text"
                    editor: commentEditor
                }
            }

            Item {
                id: buttonRow
                objectName: "commentButtonRow"
                x: 24
                width: 852
                height: 30

                // The two texts share what the fixed cells leave in equal parts.
                readonly property real spare: Math.max(0, 571 - fileCount.implicitWidth - commentStatus.implicitWidth)

                GreenButton {
                    objectName: "addFileButton"
                    width: 130
                    height: 24
                    caption: "Добавить файл"
                    onClicked: root.add_file_clicked()
                }

                GreenButton {
                    objectName: "sendButton"
                    x: 140
                    width: 110
                    height: 24
                    caption: "Отправить"
                    normalColor: Colors.action_green
                    hoverColor: Colors.action_green_hover
                    pressedColor: Colors.action_green_pressed
                    onClicked: root.send_clicked()
                }

                TextLabel {
                    id: fileCount
                    objectName: "fileCount"
                    x: 260
                    width: Math.ceil(implicitWidth) + buttonRow.spare / 2
                    height: 30
                    text: "Файлов: " + commentFilesRepeater.count
                    color: Colors.text_secondary
                    verticalAlignment: Text.AlignVCenter
                }

                TextLabel {
                    id: commentStatus
                    objectName: "commentStatus"
                    x: fileCount.x + fileCount.width + 21
                    width: Math.ceil(implicitWidth) + buttonRow.spare / 2
                    height: 30
                    text: App.comment_message
                    color: App.comment_message_is_error ? Colors.error : Colors.success
                    verticalAlignment: Text.AlignVCenter
                }
            }

            Rectangle {
                x: 24
                width: 852
                height: 70
                color: Colors.list_background
                border.width: 1
                border.color: Colors.field_border
                radius: 8

                ScrolledColumn {
                    id: commentFilesScroll
                    objectName: "commentFilesScroll"
                    anchors.fill: parent
                    spacing: 3
                    top_padding: 6
                    bottom_padding: 6
                    Accessible.name: "Вложения к комментарию"

                    EmptyListNote {
                        objectName: "noCommentFilesNote"
                        visible: commentFilesRepeater.count === 0
                        x: 6
                        width: commentFilesScroll.view.contentWidth - 12
                        text: "Вложения к комментарию не добавлены"
                        color: Colors.note
                        font.pixelSize: 13
                    }
                    Repeater {
                        id: commentFilesRepeater
                        model: App.comment_attachment_rows
                        delegate: CommentAttachmentRow { x: 6 }
                    }
                }
            }

            TextLabel {
                x: 24
                width: 852
                height: implicitHeight
                text: "Комментарии"
                font.weight: 600
            }

            Column {
                id: commentsList
                objectName: "commentsList"
                x: 24
                width: 852
                height: Math.max(50, implicitHeight)
                Accessible.role: Accessible.List
                Accessible.name: "Комментарии"

                // The fonts of a comment's body and header, for the heights
                // of the comments not laid out yet.
                FontMetrics {
                    id: bodyMetrics
                    font.family: "Segoe UI"
                }
                FontMetrics {
                    id: headerMetrics
                    font.family: "Segoe UI"
                    font.pixelSize: 12
                }

                Repeater {
                    id: commentsRepeater
                    model: App.ticket_comment_rows
                    delegate: CommentRow { width: 852 }
                    onItemAdded: (index, item) => {
                        const row = item as CommentRow
                        row.average_character_width = bodyMetrics.averageCharacterWidth
                        row.line_spacing = bodyMetrics.lineSpacing
                        row.header_height = Math.ceil(headerMetrics.height)
                        if (!realizeTimer.running)
                            realizeTimer.start()
                    }
                }
            }
        }
    }

    ScrollBar {
        objectName: "pageVerticalBar"
        flickable: pageScroll
        x: pageScroll.x + pageScroll.width - 14
        y: pageScroll.y
        height: pageScroll.height
    }
}
