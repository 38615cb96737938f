import QtQuick

// The two buttons of the refinement dialogs (110 by 33): "取消" grey with a light border, the
// confirming one blue. Space and Enter press it when it has the focus.
Rectangle {
    id: button
    property string text
    property bool primary: false
    signal clicked()

    width: 110
    height: 33
    radius: 8
    color: primary ? "#5C8BFF" : Qt.rgba(0xD9 / 255, 0xD9 / 255, 0xD9 / 255, 0.22)
    border.width: activeFocus ? 2 : 1
    border.color: activeFocus ? "white" : primary ? "#A3BCFF" : Qt.rgba(1, 1, 1, 0.28)
    opacity: mouse.pressed ? 0.8 : enabled ? 1 : 0.5
    activeFocusOnTab: true

    Text {
        anchors.centerIn: parent
        text: button.text
        color: "white"
        font.pixelSize: 15
        font.weight: Font.DemiBold
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
    Keys.onSpacePressed: button.clicked()
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: button.clicked()
}
