import QtQuick

// The warm gradient button of the creation dialogs (110 by 40).
Rectangle {
    id: button
    property string text
    property int fontSize: 15
    signal clicked()

    width: 110
    height: 40
    radius: 8
    opacity: mouse.pressed ? 0.8 : 1
    gradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: "#F7BC3A" }
        GradientStop { position: 1; color: "#FF3F5B" }
    }
    Text {
        anchors.centerIn: parent
        text: button.text
        color: "white"
        font.pixelSize: button.fontSize
        font.weight: Font.DemiBold
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
    Accessible.role: Accessible.Button
    Accessible.name: text
}
