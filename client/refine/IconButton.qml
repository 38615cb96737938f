import QtQuick

// A small picture that acts as a button, with room around it for the pointer and a focus ring.
Item {
    id: button
    property url source
    property int iconWidth: 16
    property int iconHeight: 16
    property string name
    signal clicked()

    width: iconWidth + 12
    height: iconHeight + 12
    activeFocusOnTab: true

    Rectangle {
        anchors.fill: parent
        radius: 4
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.5)
        visible: button.activeFocus
    }
    Image {
        anchors.centerIn: parent
        width: button.iconWidth
        height: button.iconHeight
        sourceSize: Qt.size(button.iconWidth * 2, button.iconHeight * 2)
        source: button.source
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
    Keys.onSpacePressed: clicked()
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    Accessible.role: Accessible.Button
    Accessible.name: name
    Accessible.onPressAction: clicked()
}
