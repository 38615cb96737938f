import QtQuick
import QtQuick.Controls
import Qirvo.App

// "Please agree first": two gradient buttons; "同意" ticks the box, neither continues.
Popup {
    id: prompt
    property string message
    signal agreed()

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 305
    height: 213
    modal: true
    // Esc reaches a popup only while it has the focus.
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    background: Rectangle { color: "white"; radius: 10 }

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        topPadding: 40
        spacing: 45
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: prompt.message
            color: "black"
            font.pixelSize: 15
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 30
            GradientButton {
                text: "同意"
                onClicked: {
                    prompt.agreed()
                    prompt.close()
                }
            }
            GradientButton {
                text: "不同意"
                onClicked: prompt.close()
            }
        }
    }
}
