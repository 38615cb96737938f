import QtQuick

// The round "文本替换" button over the segment list.
Rectangle {
    id: button
    signal tap()

    width: 60
    height: 60
    radius: 30
    color: Qt.rgba(0xF2 / 255, 0x88 / 255, 0x3B / 255, 0.67)
    Text {
        anchors.centerIn: parent
        horizontalAlignment: Text.AlignHCenter
        text: "文本\n替换"
        color: "white"
        font.pixelSize: 15
        font.weight: Font.Bold
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: button.tap()
    }
    Accessible.role: Accessible.Button
    Accessible.name: "文本替换"
}
