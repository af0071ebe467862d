// The due-date picker; empty for now.
import QtQuick

Item {
}
