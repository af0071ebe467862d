// Shown in the watcher box while no watcher is chosen.
import QtQuick

ListNote {
    objectName: "noWatchersChosenNote"
    text: "Наблюдатели не выбраны"
}
