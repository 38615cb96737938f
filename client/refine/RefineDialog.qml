import QtQuick
import QtQuick.Controls

// The modal layer of the refinement dialogs: the window dimmed by black at 10% and a card in
// its centre, "252525" with rounded corners. Taps beside the card do nothing; Esc closes it.
Popup {
    id: dialog
    property int cardWidth: 300
    property int cardHeight: 200

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: cardWidth
    height: cardHeight
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.1) }
    background: Rectangle {
        radius: 8
        color: "#252525"
    }
}
