import QtQuick

// The small 55-by-20 buttons of a storyboard row; `plain` draws the caption only.
Rectangle {
    id: button
    property string text
    property bool plain: false
    signal tapped()

    width: 55
    height: 20
    radius: 10
    color: plain ? "transparent" : "#4A4A4A"
    border.width: plain ? 0 : 1
    border.color: "#858585"

    Text {
        anchors.centerIn: parent
        text: button.text
        color: button.plain ? "#888888" : "white"
        font.pixelSize: 11
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: button.plain ? Qt.ArrowCursor : Qt.PointingHandCursor
        onClicked: button.tapped()
    }
    Accessible.role: Accessible.Button
    Accessible.name: text
}
