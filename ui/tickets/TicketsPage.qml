// The ticket list page; empty for now.
import QtQuick

Item {
}
