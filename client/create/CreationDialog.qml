import QtQuick
import QtQuick.Controls

// The small centred box of the creation dialogs (301 by 163, corner radius 8); it closes
// when the user taps outside it or presses Esc.
Popup {
    id: dialog
    property color boxColor: "#424242"

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: 301
    height: 163
    modal: true
    // Esc reaches a popup only while it has the focus.
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    background: Rectangle {
        radius: 8
        color: dialog.boxColor
    }
}
