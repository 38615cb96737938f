import QtQuick
import Qirvo.Create

// Tells how many segments hold sensitive words.
CreationDialog {
    id: dialog
    property int count

    Column {
        anchors.fill: parent
        topPadding: 20
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "检测结果"
            color: "white"
            font.pixelSize: 15
            font.weight: Font.Medium
        }
        Item { width: 1; height: 15 }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: dialog.count > 0
            textFormat: Text.StyledText
            text: "有<font color=\"#FF5858\">" + dialog.count + "</font>段内容包含敏感词<font color=\"#FF5858\">需要修改</font>"
            color: "white"
            font.pixelSize: 13
        }
        Item { width: 1; height: 25 }
        DialogButton {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "去修改"
            onClicked: dialog.close()
        }
    }
}
