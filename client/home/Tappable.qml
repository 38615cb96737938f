import QtQuick

// Something to tap: the mouse, Enter, Return and Space activate it, Tab reaches it, and a
// frame shows while it has the keyboard focus (a click does not take the focus).
Item {
    id: control
    property string name
    property real frameRadius: 8
    property bool showFrame: true
    readonly property alias pressed: mouse.pressed
    signal activated()

    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: name
    Accessible.focusable: true
    Accessible.onPressAction: activated()
    Keys.onReturnPressed: activated()
    Keys.onEnterPressed: activated()
    Keys.onSpacePressed: activated()

    MouseArea {
        id: mouse
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: control.activated()
    }
    Rectangle {
        z: 10
        anchors.fill: parent
        anchors.margins: -2
        radius: control.frameRadius + 2
        color: "transparent"
        border.width: 2
        border.color: "#FF7878"
        visible: control.showFrame && control.activeFocus
    }
}
