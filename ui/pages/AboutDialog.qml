// The About page; empty for now.
import QtQuick

Item {
}
