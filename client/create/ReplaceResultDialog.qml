import QtQuick
import Qirvo.Create

// How many places a replacement changed.
CreationDialog {
    id: dialog
    property int count

    Column {
        anchors.fill: parent
        Item {
            width: parent.width
            height: 50
            Text {
                anchors.centerIn: parent
                text: "替换结果"
                color: "white"
                font.pixelSize: 15
                font.weight: Font.Medium
            }
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "已完成" + dialog.count + "处替换"
            color: "white"
            font.pixelSize: 13
            font.weight: Font.Bold
        }
        Item { width: 1; height: 30 }
        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 110
            height: 35
            source: "qrc:/assets/home/nav_next_btn.png"
            Text {
                anchors.centerIn: parent
                text: "知道了"
                color: "white"
                font.pixelSize: 13
                font.weight: Font.Bold
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: dialog.close()
            }
            Accessible.role: Accessible.Button
            Accessible.name: "知道了"
        }
    }
}
