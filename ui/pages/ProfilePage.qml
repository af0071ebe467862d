// The profile page; empty for now.
import QtQuick

Item {
}
