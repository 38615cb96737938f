import QtQuick
import QtQuick.Controls

// A grey rounded box with a borderless single-line digit input.
Rectangle {
    id: box
    property alias field: input
    height: 50
    radius: 10
    color: "#F1F2F2"

    TextField {
        id: input
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        color: "black"
        placeholderTextColor: "#AAAAAA"
        inputMethodHints: Qt.ImhDigitsOnly
        cursorDelegate: Rectangle { width: 2; color: "#FF7878"; visible: input.cursorVisible }
        background: null
        topPadding: 0
        bottomPadding: 0
        verticalAlignment: TextInput.AlignVCenter
        selectByMouse: true
    }
}
