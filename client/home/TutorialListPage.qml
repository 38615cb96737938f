import QtQuick
import QtQuick.Controls
import Qirvo.App
import Qirvo.Home
import Qirvo.Media

// Every tutorial video with its description and length; a row plays its video.
Rectangle {
    id: page
    color: AppGlobals.pageBackground
    focus: true

    Component.onCompleted: forceActiveFocus()
    Keys.onEscapePressed: Navigator.closePage()

    TopBar {
        id: topBar
        anchors.top: parent.top
        width: parent.width
        title: "视频教程"
        trailing: Component {
            Tappable {
                objectName: "closeList"
                width: 24
                height: 24
                name: "关闭"
                frameRadius: 12
                Image {
                    anchors.centerIn: parent
                    width: HomeFormat.scaled(14)
                    height: HomeFormat.scaled(14)
                    source: "qrc:/assets/home/music_alert_cancel.png"
                }
                onActivated: Navigator.closePage()
            }
        }
        onActionTapped: Navigator.closePage()
    }

    ListView {
        id: list
        objectName: "tutorialList"
        anchors.top: topBar.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: HomeFormat.scaled(15)
        anchors.rightMargin: HomeFormat.scaled(15)
        bottomMargin: 15
        spacing: 10
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: AppModel.courseVideos
        ScrollBar.vertical: ScrollBar {}
        delegate: Tappable {
            id: row
            required property var modelData
            required property int index
            width: ListView.view.width
            height: 111
            name: HomeFormat.textOf(modelData, "title")
            onActiveFocusChanged: if (activeFocus) list.positionViewAtIndex(index, ListView.Contain)
            onActivated: VideoPreview.open(HomeFormat.textOf(modelData, "video_url"))

            Rectangle {
                anchors.fill: parent
                radius: 8
                color: "#363636"
            }
            CoverImage {
                id: cover
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                width: 137
                height: row.height - 15
                radius: 6
                behind: "#363636"
                url: HomeFormat.textOf(row.modelData, "video_cover_url")
            }
            Item {
                anchors.left: cover.right
                anchors.leftMargin: 15
                anchors.right: parent.right
                anchors.rightMargin: 15
                anchors.top: parent.top
                anchors.topMargin: 10
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 10
                Column {
                    width: parent.width
                    spacing: 6
                    Text {
                        width: parent.width
                        text: row.name
                        elide: Text.ElideRight
                        color: Qt.rgba(1, 1, 1, 0.72)
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                    }
                    Text {
                        width: parent.width
                        text: HomeFormat.textOf(row.modelData, "description")
                        elide: Text.ElideRight
                        maximumLineCount: 2
                        wrapMode: Text.Wrap
                        color: Qt.rgba(1, 1, 1, 0.39)
                        font.pixelSize: 10
                    }
                }
                Text {
                    objectName: "duration"
                    anchors.bottom: parent.bottom
                    text: HomeFormat.durationText(row.modelData.video_duration)
                    color: Qt.rgba(1, 1, 1, 0.39)
                    font.pixelSize: 10
                }
            }
        }
    }
}
