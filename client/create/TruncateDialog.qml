import QtQuick
import Qirvo.Create

// Offers to cut an article that is longer than the limit.
CreationDialog {
    id: dialog
    signal confirmed()

    boxColor: "#252525"

    Column {
        anchors.fill: parent
        topPadding: 15
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "检测结果"
            color: "white"
            font.pixelSize: 15
        }
        Item { width: 1; height: 15 }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "文章超过" + 3000 + "字，请确认是否自动截断"
            color: "white"
            font.pixelSize: 13
        }
        Item { width: 1; height: 25 }
        Row {
            x: 25
            spacing: 30
            Rectangle {
                width: 110
                height: 40
                radius: 8
                color: "#696969"
                opacity: keepMouse.pressed ? 0.8 : 1
                Text {
                    anchors.centerIn: parent
                    text: "不截断"
                    color: "white"
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
                MouseArea {
                    id: keepMouse
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: dialog.close()
                }
                Accessible.role: Accessible.Button
                Accessible.name: "不截断"
            }
            DialogButton {
                text: "确定"
                onClicked: {
                    dialog.confirmed()
                    dialog.close()
                }
            }
        }
    }
}
