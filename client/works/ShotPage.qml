import QtQuick
import QtQuick.Controls
import Qirvo.App
import Qirvo.Works

// "分镜头": one frame at a time, large, with arrows and a swipeable carousel (no wrap), the
// state of its picture, its text and the actions.
Rectangle {
    id: page
    required property string detailId

    color: AppGlobals.pageBackground
    readonly property alias controller: shot

    ShotView {
        id: shot
        detailId: page.detailId
    }

    TopBar {
        id: topBar
        anchors.top: parent.top
        width: parent.width
        title: "分镜头"
        leading: Component {
            Image {
                source: "qrc:/assets/home/home_nav_back.png"
                width: 24
                height: 24
                sourceSize: Qt.size(48, 48)
            }
        }
        onLeadingTapped: Navigator.closePage()
    }

    Flickable {
        anchors.top: topBar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: content.height + 20
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: content
            width: 631
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 10

            Item {
                width: parent.width
                height: 24
                Image {
                    objectName: "leftArrow"
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    width: 15
                    height: 20
                    source: shot.atFirst ? "qrc:/assets/pics/pic_arrow_left_normal.png"
                                         : "qrc:/assets/pics/pic_arrow_left_select.png"
                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -8
                        onClicked: shot.previous()
                    }
                }
                Rectangle {
                    anchors.centerIn: parent
                    width: 275
                    height: 24
                    radius: 12
                    color: Qt.rgba(0x5C / 255, 0x8B / 255, 1, 0.09)
                    Text {
                        anchors.centerIn: parent
                        text: shot.frame.text_index_str !== undefined ? shot.frame.text_index_str : ""
                        color: "white"
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                    }
                }
                Image {
                    objectName: "rightArrow"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: 15
                    height: 20
                    source: shot.atLast ? "qrc:/assets/pics/pic_arrow_right_normal.png"
                                        : "qrc:/assets/pics/pic_arrow_right_select.png"
                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -8
                        onClicked: shot.next()
                    }
                }
            }

            ListView {
                id: carousel
                objectName: "carousel"
                width: 631
                height: 400
                orientation: ListView.Horizontal
                snapMode: ListView.SnapOneItem
                highlightRangeMode: ListView.StrictlyEnforceRange
                highlightMoveDuration: 200
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                // Nothing to page through while the frame asked for is not among them.
                model: shot.currentIndex >= 0 ? shot.visibleFrames : []
                // A swipe picks the frame; arrows and reloads move the carousel to it.
                onMovementEnded: {
                    const index = indexAt(contentX + width / 2, height / 2)
                    if (index >= 0)
                        shot.currentIndex = index
                }
                function follow() {
                    if (shot.currentIndex >= 0 && count > shot.currentIndex) {
                        currentIndex = shot.currentIndex
                        positionViewAtIndex(shot.currentIndex, ListView.Beginning)
                    }
                }
                Connections {
                    target: shot
                    function onFramesChanged() { Qt.callLater(carousel.follow) }
                }
                Component.onCompleted: Qt.callLater(follow)
                delegate: Item {
                    required property var modelData
                    width: 631
                    height: 400
                    Image {
                        anchors.fill: parent
                        source: "qrc:/assets/pics/pic_default.png"
                        fillMode: Image.PreserveAspectCrop
                        visible: picture.status !== Image.Ready
                    }
                    Image {
                        id: picture
                        anchors.fill: parent
                        // A frame without a picture yet has no URL at all.
                        source: (modelData.is_select === 1 ? modelData.select_painting_url : modelData.painting_url) || ""
                        fillMode: Image.PreserveAspectCrop
                        asynchronous: true
                    }
                }

                Text {
                    anchors.centerIn: parent
                    visible: shot.currentIndex < 0
                    text: "这个画面已不在列表中"
                    color: Qt.rgba(1, 1, 1, 0.67)
                    font.pixelSize: 14
                }
            }

            // The refresh icon stays when no frame is shown: a reload may bring it back.
            Item {
                width: parent.width
                height: 24
                Rectangle {
                    id: kindPill
                    objectName: "kindPill"
                    visible: shot.currentIndex >= 0
                    readonly property string kind: shot.frame.repaint_type_str !== undefined ? shot.frame.repaint_type_str : ""
                    height: 24
                    width: 13 * kind.length + 40
                    radius: 12
                    color: shot.selected ? "#FF894D" : "#5C8BFF"
                    Row {
                        anchors.centerIn: parent
                        spacing: 4
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: kindPill.kind
                            color: "white"
                            font.pixelSize: 11
                            font.weight: Font.DemiBold
                        }
                        Image {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 9
                            height: 6
                            source: "qrc:/assets/pics/arrow_up.png"
                        }
                    }
                    Rectangle {
                        anchors.right: parent.right
                        anchors.top: parent.top
                        width: 8
                        height: 8
                        radius: 4
                        color: "#FF3D3D"
                        visible: shot.isNew
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: shot.comingSoon()
                    }
                }
                Text {
                    anchors.left: kindPill.right
                    anchors.leftMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    visible: shot.currentIndex >= 0
                    text: shot.stateText
                    color: shot.stateText === "图片生成中" ? "#FF4444" : "#505050"
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                }
                Image {
                    objectName: "refreshIcon"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 18
                    source: "qrc:/assets/pics/pic_refresh_white.png"
                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -8
                        cursorShape: Qt.PointingHandCursor
                        onClicked: shot.refresh()
                    }
                }
            }

            Text {
                width: parent.width
                text: "-".repeat(150)
                clip: true
                elide: Text.ElideNone
                color: Qt.rgba(1, 1, 1, 0.23)
                font.pixelSize: 12
            }

            Item {
                width: parent.width
                height: 22
                Text {
                    text: "字幕内容"
                    color: "white"
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                }
                Text {
                    anchors.right: parent.right
                    text: "编辑"
                    color: Qt.rgba(0x87 / 255, 0x87 / 255, 0x87 / 255, 0.72)
                    font.pixelSize: 14
                    font.weight: Font.Medium
                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -6
                        cursorShape: Qt.PointingHandCursor
                        onClicked: if (shot.currentIndex >= 0) shot.comingSoon()
                    }
                }
            }

            Rectangle {
                width: parent.width
                height: 1
                color: Qt.rgba(1, 1, 1, 0.13)
            }

            Text {
                x: 20
                width: parent.width - 40
                text: shot.frame.text !== undefined ? shot.frame.text : ""
                color: Qt.rgba(1, 1, 1, 0.67)
                font.pixelSize: 13
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
            }

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 20
                enabled: shot.currentIndex >= 0
                ShotButton {
                    text: "面部修复"
                    onTapped: shot.comingSoon()
                }
                ShotButton {
                    text: "画面重绘"
                    onTapped: shot.comingSoon()
                }
                ShotButton {
                    objectName: "saveButton"
                    text: shot.saveLabel
                    onTapped: shot.save()
                }
            }
        }
    }
}
