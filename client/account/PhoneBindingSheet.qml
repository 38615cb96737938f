import QtQuick
import QtQuick.Controls
import Qirvo.App

// The white bottom sheet (top corners rounded) holding the binding dialog. Every opening
// starts a fresh dialog; closing it stops a running countdown.
Drawer {
    id: sheet
    edge: Qt.BottomEdge
    modal: true
    width: parent ? parent.width : 0
    height: dialogLoader.item ? dialogLoader.item.implicitHeight : 0
    padding: 0

    background: Item {
        Rectangle {
            anchors.fill: parent
            radius: 30
            color: "white"
        }
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 30
            color: "white"
        }
    }

    onAboutToShow: dialogLoader.active = true
    onClosed: dialogLoader.active = false

    Loader {
        id: dialogLoader
        anchors.fill: parent
        active: false
        // By address, so that it is compiled when the sheet first opens, not with the window.
        source: "PhoneBindingDialog.qml"
    }
    Connections {
        target: dialogLoader.item
        function onCloseRequested() { sheet.close() }
    }
}
