// The notifications page; empty for now.
import QtQuick

Item {
}
