// Shown in the file box while no file is attached.
import QtQuick

ListNote {
    objectName: "noFilesAddedNote"
    text: "Файлы не добавлены"
}
