import QtQuick

// The three 180-by-42 buttons under a shot.
Rectangle {
    id: button
    property string text
    signal tapped()

    width: 180
    height: 42
    radius: 21
    color: Qt.rgba(1, 1, 1, 0.22)
    border.width: 1
    border.color: "#858585"
    opacity: enabled ? 1 : 0.5

    Text {
        anchors.centerIn: parent
        text: button.text
        color: "white"
        font.pixelSize: 15
        font.weight: Font.DemiBold
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: button.tapped()
    }
    Accessible.role: Accessible.Button
    Accessible.name: text
}
