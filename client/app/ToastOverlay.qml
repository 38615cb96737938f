import QtQuick
import QtQuick.Controls
import Qirvo.App

// Draws Toast above every page: a dark mask that takes every tap while it is up, and the
// indicator or message in the centre of the window.
Item {
    id: overlay
    anchors.fill: parent
    z: 10000

    readonly property bool up: Toast.kind !== Toast.None
    // What the box shows; kept while a dismissed indicator fades out.
    property int shownKind: Toast.None
    property string shownText: ""

    Connections {
        target: Toast
        function onChanged() {
            if (Toast.kind !== Toast.None) {
                overlay.shownKind = Toast.kind
                overlay.shownText = Toast.text
            }
        }
    }

    // Esc abandons a download: nothing holds the window while bytes are awaited.
    Shortcut {
        sequence: "Esc"
        enabled: Toast.kind === Toast.Progress
        onActivated: Toast.abandonProgress()
    }

    visible: up || fade.running
    opacity: up ? 1 : 0
    Behavior on opacity {
        enabled: Toast.fading
        NumberAnimation { id: fade; duration: 200 }
    }

    Rectangle {
        anchors.fill: parent
        color: "#80000000"
        visible: Toast.masked || (!overlay.up && (overlay.shownKind === Toast.Loading || overlay.shownKind === Toast.Progress))
    }

    MouseArea {
        anchors.fill: parent
        enabled: Toast.masked
        visible: enabled
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        preventStealing: true
        onWheel: wheel => wheel.accepted = true
    }

    // The indicators hold the middle of the window; a toast sits low, below what a page
    // centres (the empty works list's picture), so that both stay readable.
    readonly property bool indicator: shownKind === Toast.Loading || shownKind === Toast.Progress

    Rectangle {
        id: box
        objectName: "toastBox"
        anchors.horizontalCenter: parent.horizontalCenter
        y: overlay.indicator ? (overlay.height - height) / 2 : overlay.height * 0.8 - height / 2
        radius: 10
        color: "#E6222222"
        width: Math.min(overlay.width - 80, Math.max(content.implicitWidth + 40, overlay.shownKind === Toast.Message ? 0 : 120))
        height: content.implicitHeight + 32

        Column {
            id: content
            anchors.centerIn: parent
            spacing: 12
            width: Math.min(implicitWidth, box.width - 40)

            BusyIndicator {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: overlay.shownKind === Toast.Loading
                running: visible
                width: 40; height: 40
            }

            Item {
                // Check mark or cross, size 40.
                anchors.horizontalCenter: parent.horizontalCenter
                visible: overlay.shownKind === Toast.Success || overlay.shownKind === Toast.Error
                width: 40; height: 40

                Item {
                    anchors.fill: parent
                    visible: overlay.shownKind === Toast.Success
                    Rectangle { x: 5; y: 22; width: 14; height: 4; radius: 2; color: "white"; rotation: 45; antialiasing: true }
                    Rectangle { x: 12; y: 17; width: 26; height: 4; radius: 2; color: "white"; rotation: -50; antialiasing: true }
                }
                Item {
                    anchors.fill: parent
                    visible: overlay.shownKind === Toast.Error
                    Rectangle { anchors.centerIn: parent; width: 34; height: 4; radius: 2; color: "#FF7878"; rotation: 45; antialiasing: true }
                    Rectangle { anchors.centerIn: parent; width: 34; height: 4; radius: 2; color: "#FF7878"; rotation: -45; antialiasing: true }
                }
            }

            ProgressBar {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: overlay.shownKind === Toast.Progress
                width: 160
                value: Toast.progress
            }

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, overlay.width - 120)
                text: overlay.shownText
                color: "white"
                font.pixelSize: 15
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }
        }
    }
}
