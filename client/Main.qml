import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Qirvo.App

ApplicationWindow {
    id: window
    title: "Qirvo"
    visible: false
    width: 1200
    height: 800
    minimumWidth: 990
    minimumHeight: 680
    color: "transparent"

    Material.theme: Material.Light
    Material.primary: "#2196F3"
    Material.accent: "#2196F3"

    Rectangle {
        id: page
        anchors.fill: parent
        color: AppGlobals.pageBackground
    }

    ToastOverlay {}
}
