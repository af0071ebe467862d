// The new-ticket page; empty for now.
import QtQuick

Item {
}
