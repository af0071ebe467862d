// The settings page; empty for now.
import QtQuick

Item {
}
