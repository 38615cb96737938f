import QtQuick
import Qirvo.App
import Qirvo.Home

// The live streams: a card per stream, "直播中" or "直播预告：<start>" on it; a tap opens the
// stream's page and books it.
Item {
    id: section
    required property HomeScreen screen
    readonly property var live: AppModel.liveSection
    readonly property var items: HomeFormat.liveItems(live)
    readonly property real cardWidth: Math.max(0, (width - 2 * HomeFormat.scaled(26) - 10) / 2)

    height: 15 + header.height + 12 + 108 + 15

    Text {
        id: header
        objectName: "liveTitle"
        x: HomeFormat.scaled(26)
        y: 15
        height: 21
        verticalAlignment: Text.AlignVCenter
        text: HomeFormat.textOf(section.live, "title")
        color: Qt.rgba(1, 1, 1, 0.72)
        font.pixelSize: 15
        font.bold: true
    }
    ListView {
        id: cards
        objectName: "liveCards"
        anchors.top: header.bottom
        anchors.topMargin: 12
        width: parent.width
        height: 108
        orientation: ListView.Horizontal
        leftMargin: HomeFormat.scaled(26)
        rightMargin: HomeFormat.scaled(26)
        spacing: 10
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: section.items
        delegate: Tappable {
            id: card
            required property var modelData
            required property int index
            readonly property bool live: HomeFormat.isLive(modelData)
            readonly property string startTime: HomeFormat.textOf(modelData, "start_time")
            width: section.cardWidth
            height: 108
            name: (live ? "直播中，" : "直播预告：" + startTime + "，") + (live ? "直播观看" : "直播预约")
            onActiveFocusChanged: if (activeFocus) cards.positionViewAtIndex(index, ListView.Contain)
            onActivated: section.screen.tapLiveCard(index)

            CoverImage {
                anchors.fill: parent
                url: HomeFormat.textOf(card.modelData, "thumb")

                Rectangle {
                    objectName: "badge"
                    y: 5
                    x: card.live ? 10 : (parent.width - width) / 2
                    width: card.live ? 50 : 148
                    height: 20
                    radius: 10
                    color: "#FF375A"
                    Row {
                        anchors.centerIn: parent
                        spacing: 3
                        AnimatedImage {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: card.live
                            width: 12
                            height: 11
                            source: card.live ? "qrc:/assets/gif/live.gif" : ""
                            playing: card.live && card.visible
                        }
                        Text {
                            objectName: "badgeText"
                            anchors.verticalCenter: parent.verticalCenter
                            text: card.live ? "直播中" : "直播预告：" + card.startTime
                            color: "white"
                            font.pixelSize: 9
                            font.weight: Font.DemiBold
                        }
                    }
                }
                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 5
                    width: 80
                    height: 20
                    radius: 10
                    color: Qt.rgba(0x37 / 255, 0x37 / 255, 0x37 / 255, 0.28)
                    Text {
                        objectName: "buttonText"
                        anchors.centerIn: parent
                        text: card.live ? "直播观看" : "直播预约"
                        color: "white"
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                    }
                }
            }
        }
    }
}
