// The ticket detail page; empty for now.
import QtQuick

Item {
}
