import QtQuick
import QtQuick.Controls
import Qirvo.App

// Asks before the account is deleted. "否" has the focus, so Enter alone never deletes; Esc
// and a tap outside close the dialog like "否".
Popup {
    id: dialog
    signal confirmed()

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 320
    height: 170
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    onOpened: noButton.forceActiveFocus()

    background: Rectangle {
        radius: 10
        color: "#424242"
    }

    component Choice: Rectangle {
        id: choice
        property string text
        property bool warm: false
        signal activated()

        width: 110
        height: 40
        radius: 8
        color: "#696969"
        gradient: warm ? warmGradient : null
        border.width: activeFocus ? 2 : 0
        border.color: "white"
        opacity: choiceMouse.pressed ? 0.8 : 1
        activeFocusOnTab: true
        Keys.onReturnPressed: choice.activated()
        Keys.onEnterPressed: choice.activated()
        Keys.onSpacePressed: choice.activated()
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.onPressAction: choice.activated()

        Gradient {
            id: warmGradient
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: "#F7BC3A" }
            GradientStop { position: 1; color: "#FF3F5B" }
        }
        Text {
            anchors.centerIn: parent
            text: choice.text
            color: "white"
            font.pixelSize: 15
            font.weight: Font.DemiBold
        }
        MouseArea {
            id: choiceMouse
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: choice.activated()
        }
    }

    Column {
        anchors.fill: parent
        topPadding: 22
        Accessible.role: Accessible.Dialog
        Accessible.name: "确认删除账号？"
        Accessible.description: "删除后所有数据不可恢复"
        spacing: 14
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "确认删除账号？"
            color: "white"
            font.pixelSize: 16
            font.weight: Font.DemiBold
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "删除后所有数据不可恢复"
            color: "#CCCCCC"
            font.pixelSize: 14
        }
        Item { width: 1; height: 6 }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 30
            Choice {
                id: noButton
                objectName: "noButton"
                text: "否"
                KeyNavigation.right: yesButton
                KeyNavigation.tab: yesButton
                onActivated: dialog.close()
            }
            Choice {
                id: yesButton
                objectName: "yesButton"
                text: "是"
                warm: true
                KeyNavigation.left: noButton
                KeyNavigation.tab: noButton
                // The deletion runs on; the dialog does not wait for it.
                onActivated: {
                    dialog.close()
                    dialog.confirmed()
                }
            }
        }
    }
}
