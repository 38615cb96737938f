import QtQuick
import Qirvo.App

// The creation tab.
Rectangle {
    color: AppGlobals.pageBackground

    TopBar {
        id: topBar
        anchors.top: parent.top
        width: parent.width
        title: "Qirv"
    }
}
