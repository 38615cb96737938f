import QtQuick
import Qirvo.App
import Qirvo.Home
import Qirvo.Media

// "视频教程": a row of tutorial videos, each played on a tap, and "更多" for the full list.
Item {
    id: section
    readonly property var videos: AppModel.courseVideos

    height: 15 + header.height + 12 + 111

    Item {
        id: header
        y: 15
        width: parent.width
        height: 21
        Text {
            x: HomeFormat.scaled(26)
            anchors.verticalCenter: parent.verticalCenter
            text: "视频教程"
            color: Qt.rgba(1, 1, 1, 0.72)
            font.pixelSize: 15
            font.bold: true
        }
        Tappable {
            objectName: "moreTutorials"
            anchors.right: parent.right
            width: HomeFormat.scaled(100)
            height: parent.height
            name: "更多视频教程"
            frameRadius: 4
            Text {
                anchors.right: parent.right
                anchors.rightMargin: HomeFormat.scaled(26)
                anchors.verticalCenter: parent.verticalCenter
                text: "更多"
                color: Qt.rgba(1, 1, 1, 0.72)
                font.pixelSize: 13
            }
            onActivated: Navigator.openGuardedPage(Qt.resolvedUrl("TutorialListPage.qml"), {})
        }
    }
    ListView {
        id: cards
        objectName: "tutorialCards"
        anchors.top: header.bottom
        anchors.topMargin: 12
        width: parent.width
        height: 111
        orientation: ListView.Horizontal
        leftMargin: HomeFormat.scaled(26)
        rightMargin: HomeFormat.scaled(26)
        spacing: 8
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: section.videos
        delegate: Tappable {
            id: card
            required property var modelData
            required property int index
            width: 197
            height: 111
            name: HomeFormat.textOf(modelData, "title")
            onActiveFocusChanged: if (activeFocus) cards.positionViewAtIndex(index, ListView.Contain)
            onActivated: VideoPreview.open(HomeFormat.textOf(modelData, "video_url"))

            CoverImage {
                anchors.fill: parent
                url: HomeFormat.textOf(card.modelData, "video_cover_url")
                Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 28
                color: Qt.rgba(0x25 / 255, 0x25 / 255, 0x25 / 255, 0.58)
                Text {
                    anchors.fill: parent
                    anchors.leftMargin: 6
                    anchors.rightMargin: 6
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    text: card.name
                    color: "white"
                    font.pixelSize: 12
                }
                }
            }
        }
    }
}
