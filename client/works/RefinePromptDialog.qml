import QtQuick
import QtQuick.Controls

// Offered once before the first save: refine the video first, or save it as it is. A tap
// anywhere but on the two buttons closes it and does nothing else.
Popup {
    id: dialog

    signal continueSaving()
    signal goRefine()

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 301
    height: 220
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.01) }
    background: Rectangle {
        radius: 20
        color: "#303030"
    }

    // A tap on the card itself also closes it.
    MouseArea {
        anchors.fill: parent
        onClicked: dialog.close()
    }

    Column {
        x: 30
        y: 12
        width: parent.width - 60
        spacing: 10

        Text {
            text: "提升视频质量"
            color: "#9AB7FF"
            font.pixelSize: 15
            font.weight: Font.DemiBold
        }
        Text {
            width: parent.width
            textFormat: Text.StyledText
            wrapMode: Text.Wrap
            lineHeight: 1.4
            color: "white"
            font.pixelSize: 14
            text: "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;为了确保您的视频效果更佳，我们建议您使用<font color=\"#88AAFF\"><b>二次精修</b></font>功能对视频内容进行检查，以提高视频质量并优化效果。"
        }
        // With the column's spacing on both sides: 25 from the text to the buttons.
        Item { width: 1; height: 5 }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 20
            Rectangle {
                objectName: "continueButton"
                width: 110
                height: 38
                radius: 10
                color: Qt.rgba(0xD9 / 255, 0xD9 / 255, 0xD9 / 255, 0.28)
                border.width: 1
                border.color: Qt.rgba(1, 1, 1, 0.71)
                Text {
                    anchors.centerIn: parent
                    text: "继续保存"
                    color: "white"
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        dialog.close()
                        dialog.continueSaving()
                    }
                }
            }
            Rectangle {
                objectName: "refineButton"
                width: 110
                height: 38
                radius: 10
                color: "#5C8BFF"
                Text {
                    anchors.centerIn: parent
                    text: "去二次精修"
                    color: "white"
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        dialog.close()
                        dialog.goRefine()
                    }
                }
            }
        }
    }
}
