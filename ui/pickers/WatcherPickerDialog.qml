// The watcher picker; empty for now.
import QtQuick

Item {
}
