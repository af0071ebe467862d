// The files page; empty for now.
import QtQuick

Item {
}
