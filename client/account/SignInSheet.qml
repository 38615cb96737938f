import QtQuick
import QtQuick.Controls
import Qirvo.App

// The modal bottom sheet that holds the sign-in panel. A tap outside it or a downward drag
// closes it; every opening starts a fresh panel.
Drawer {
    id: sheet
    edge: Qt.BottomEdge
    modal: true
    width: parent ? parent.width : 0
    height: 268
    padding: 0
    dim: true

    background: Rectangle { color: "#424242" }

    onClosed: {
        if (panelLoader.item)
            panelLoader.item.controller.close()
        panelLoader.active = false
    }
    onAboutToShow: panelLoader.active = true

    Loader {
        id: panelLoader
        anchors.fill: parent
        active: false
        // By address, so that it is compiled when the sheet first opens, not with the window.
        source: "SignInPanel.qml"
    }
    Connections {
        target: panelLoader.item
        function onCloseRequested() { sheet.close() }
    }
}
