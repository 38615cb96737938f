import QtQuick
import Qirvo.Create

// The bar above the two creation steps: back at the left, the title centred, "下一步" at the
// right, and on the article step the size button before it.
Item {
    id: header
    property string title
    signal back()
    signal next()

    height: 26

    Text {
        anchors.centerIn: parent
        text: header.title
        color: Qt.rgba(1, 1, 1, 0.72)
        font.pixelSize: 15
        font.bold: true
    }

    Item {
        width: 80
        height: 40
        anchors.verticalCenter: parent.verticalCenter
        Image {
            x: 20
            anchors.verticalCenter: parent.verticalCenter
            width: 10
            height: 16
            source: "qrc:/assets/home/home_nav_back.png"
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: header.back()
        }
        Accessible.role: Accessible.Button
        Accessible.name: "返回"
    }

    Row {
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10

        SizeButton {
            visible: header.title === "输入内容"
        }
        Rectangle {
            id: nextButton
            width: 62
            height: 26
            radius: 6
            opacity: nextMouse.pressed ? 0.8 : 1
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: "#FF395A" }
                GradientStop { position: 1; color: "#FF9D6B" }
            }
            Text {
                anchors.centerIn: parent
                text: "下一步"
                color: "white"
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }
            MouseArea {
                id: nextMouse
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: header.next()
            }
            Accessible.role: Accessible.Button
            Accessible.name: "下一步"
        }
    }
}
