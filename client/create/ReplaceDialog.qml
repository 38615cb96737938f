import QtQuick
import Qirvo.Create
import QtQuick.Controls

// The two inputs of a replacement across the article. Its texts live in the review's
// controller (kept process-wide); "确定" closes and replaces when there is text to find.
CreationDialog {
    id: dialog
    required property var review

    onOpened: findInput.forceActiveFocus()

    component Input: Rectangle {
        id: box
        property alias text: field.text
        property alias hint: field.placeholderText
        property alias weight: field.font.weight
        signal accepted()
        function forceActiveFocus() { field.forceActiveFocus() }
        width: 94
        height: 36
        radius: 4
        color: "#363636"
        TextField {
            id: field
            anchors.fill: parent
            leftPadding: 6
            rightPadding: 6
            topPadding: 0
            bottomPadding: 0
            verticalAlignment: TextInput.AlignVCenter
            color: "white"
            font.pixelSize: 13
            placeholderTextColor: Qt.rgba(1, 1, 1, 0.3)
            selectByMouse: true
            background: null
            cursorDelegate: Rectangle {
                width: 2
                color: "#FF7878"
                visible: field.activeFocus && field.cursorVisible
            }
            onAccepted: box.accepted()
            Accessible.name: placeholderText
        }
    }

    function confirm() {
        dialog.close()
        dialog.review.confirmReplace()
    }

    Item {
        width: parent.width
        height: 50
        Text {
            anchors.centerIn: parent
            text: "内容替换"
            color: "white"
            font.pixelSize: 15
            font.weight: Font.Medium
        }
        Item {
            anchors.right: parent.right
            anchors.rightMargin: 26 - (80 - 14) / 2
            width: 80
            height: 50
            Image {
                anchors.centerIn: parent
                width: 14
                height: 14
                source: "qrc:/assets/home/music_alert_cancel.png"
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: dialog.close()
            }
            Accessible.role: Accessible.Button
            Accessible.name: "关闭"
        }
    }
    Row {
        y: 60
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 30
        Input {
            id: findInput
            hint: "原文内容"
            weight: Font.Medium
            text: dialog.review.replaceFindText
            onTextChanged: dialog.review.replaceFindText = text
            onAccepted: dialog.confirm()
        }
        Input {
            hint: "替换内容"
            text: dialog.review.replaceWithText
            onTextChanged: dialog.review.replaceWithText = text
            onAccepted: dialog.confirm()
        }
    }
    DialogButton {
        y: 60 + 36 + 15
        anchors.horizontalCenter: parent.horizontalCenter
        text: "确定"
        fontSize: 13
        onClicked: dialog.confirm()
    }
}
