import QtQuick

// A caption of the text box's tool line ("粘贴", "清空") that acts as a button.
Text {
    id: tool
    signal clicked()

    color: "#878787"
    font.pixelSize: 13
    font.underline: activeFocus
    activeFocusOnTab: true

    MouseArea {
        anchors.fill: parent
        anchors.margins: -4
        cursorShape: Qt.PointingHandCursor
        onClicked: tool.clicked()
    }
    Keys.onSpacePressed: clicked()
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: clicked()
}
