import QtQuick
import QtQuick.Controls

// "确认视频合成": "取消" closes it, "确认" closes it and then confirmed() starts the assembly.
RefineDialog {
    id: dialog
    signal confirmed()

    function confirm() {
        close()
        confirmed()
    }

    cardWidth: 300
    cardHeight: 200

    contentItem: FocusScope {
        focus: true
        Accessible.role: Accessible.Dialog
        Accessible.name: title.text
        Keys.onReturnPressed: dialog.confirm()
        Keys.onEnterPressed: dialog.confirm()

        Text {
            id: title
            y: 10
            anchors.horizontalCenter: parent.horizontalCenter
            text: "确认视频合成"
            color: "#9AB7FF"
            font.pixelSize: 15
            font.weight: Font.DemiBold
        }
        Rectangle {
            anchors.top: title.bottom
            anchors.topMargin: 10
            width: 300
            height: 1
            color: Qt.rgba(1, 1, 1, 0.13)
        }
        Item {
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 20
            anchors.horizontalCenter: parent.horizontalCenter
            width: 269
            height: 40
            Row {
                anchors.centerIn: parent
                spacing: 20
                ChoiceButton {
                    id: cancelButton
                    objectName: "cancelButton"
                    text: "取消"
                    onClicked: dialog.close()
                    KeyNavigation.tab: confirmButton
                }
                ChoiceButton {
                    id: confirmButton
                    objectName: "confirmButton"
                    text: "确认"
                    primary: true
                    focus: true
                    onClicked: dialog.confirm()
                    KeyNavigation.tab: cancelButton
                }
            }
        }
    }
}
