import QtQuick

// The warm gradient button of the prompts ("同意", "不同意").
Rectangle {
    id: button
    property string text
    property int fontSize: 16
    signal clicked()

    width: 80
    height: 35
    radius: 4
    gradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: "#F7BC3A" }
        GradientStop { position: 1; color: "#FF3F5B" }
    }
    opacity: mouse.pressed ? 0.8 : 1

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
