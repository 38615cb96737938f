import QtQuick
import QtQuick.Controls
import Qirvo.App
import Qirvo.Create

// The size list over the creation screen, shown while AppModel.showSizeList is set. Each
// card previews its size as a rectangle of the size's own proportions.
Rectangle {
    id: overlay
    visible: AppModel.showSizeList
    color: Qt.rgba(0, 0, 0, 0.55)

    // A tap that no card takes closes the list.
    MouseArea {
        anchors.fill: parent
        onClicked: AppModel.showSizeList = false
    }

    Rectangle {
        y: 10 + AppGlobals.statusBarHeight() + 26
        width: parent.width
        height: 113
        color: "#252525"

        ListView {
            id: sizes
            anchors.fill: parent
            orientation: ListView.Horizontal
            model: AppModel.sizes
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.horizontal: ScrollBar {}

            delegate: Item {
                id: card
                required property var modelData
                required property int index
                readonly property bool chosen: CreationSelection.sizeIdAt(index) === CreationSelection.sizeId
                readonly property real boxWidth: Math.max(0, Number(modelData.width) || 0)
                readonly property real boxHeight: Math.max(0, Number(modelData.height) || 0)
                width: boxWidth + 30
                height: 110
                anchors.bottom: parent ? parent.bottom : undefined

                Column {
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 10
                    spacing: 0
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        visible: card.modelData.is_default === 1
                        text: "(推荐尺寸)"
                        color: "white"
                        font.pixelSize: 10
                        bottomPadding: 5
                    }
                    Rectangle {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: card.boxWidth
                        height: card.boxHeight
                        radius: card.chosen ? 8 : 4
                        border.width: 1
                        border.color: card.chosen ? "#FF6562" : "white"
                        color: "transparent"
                        gradient: card.chosen ? chosenFill : null
                        Gradient {
                            id: chosenFill
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0; color: "#FF3B5B" }
                            GradientStop { position: 1; color: "#FF9C6B" }
                        }
                    }
                    Item { width: 1; height: 8 }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: card.modelData.size !== undefined ? String(card.modelData.size) : ""
                        color: card.chosen ? "#FF575F" : "white"
                        font.pixelSize: 12
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: CreationSelection.chooseSize(card.index)
                }
                Accessible.role: Accessible.Button
                Accessible.name: card.modelData.size !== undefined ? String(card.modelData.size) : ""
            }
        }
    }
}
