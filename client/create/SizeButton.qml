import QtQuick
import Qirvo.App
import Qirvo.Create

// The chosen video size in the article step's header; a tap shows or hides the size list.
Rectangle {
    width: 53
    height: 26
    radius: 8
    color: "#353535"

    Row {
        anchors.centerIn: parent
        spacing: 5
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: CreationSelection.size.size !== undefined ? String(CreationSelection.size.size) : ""
            color: "white"
            font.pixelSize: 13
        }
        Image {
            anchors.verticalCenter: parent.verticalCenter
            width: 12
            height: 12
            fillMode: Image.PreserveAspectFit
            source: AppModel.showSizeList ? "qrc:/assets/home/video_size_arrow_up.png"
                                          : "qrc:/assets/home/video_size_arrow_down.png"
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: AppModel.showSizeList = !AppModel.showSizeList
    }
    Accessible.role: Accessible.Button
    Accessible.name: "视频尺寸"
}
