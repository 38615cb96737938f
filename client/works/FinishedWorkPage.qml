import QtQuick
import QtQuick.Controls
import Qirvo.App
import Qirvo.Works

// A finished work: its cover to play it, refinement, save-or-open, and its description.
Rectangle {
    id: page
    required property string workId
    // Read-only copy for the texts; requests are made from the controller's own record.
    readonly property var work: finished.work

    color: AppGlobals.pageBackground
    readonly property alias controller: finished

    FinishedWork {
        id: finished
        workId: page.workId
        onPromptRequested: prompt.open()
    }

    Image {
        objectName: "closeIcon"
        z: 1 // above the scrolling content, which starts under it
        anchors.top: parent.top
        anchors.topMargin: 20
        anchors.right: parent.right
        anchors.rightMargin: 20
        width: Scaling.scaleW(14)
        height: Scaling.scaleW(14)
        source: "qrc:/assets/home/music_alert_cancel.png"
        MouseArea {
            anchors.fill: parent
            anchors.margins: -10
            cursorShape: Qt.PointingHandCursor
            onClicked: Navigator.closePage()
        }
    }

    Flickable {
        id: flick
        objectName: "scroller"
        anchors.fill: parent
        anchors.topMargin: 34
        contentHeight: column.height + 30
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { }

        // The cover gives up height first, so that the whole page, "复制" included, fits the
        // window it opens in (1200 x 800); a smaller window scrolls.
        readonly property real otherHeights: banner.height + buttons.height + spacer.height
            + (description.visible ? description.height + column.spacing : 0) + 3 * column.spacing + 30
        readonly property real coverScale: Math.max(0.5, Math.min(1,
            (height - otherHeights) / finished.coverSize.height))

        Column {
            id: column
            anchors.horizontalCenter: parent.horizontalCenter
            width: 692
            spacing: 10

            Image {
                id: banner
                anchors.horizontalCenter: parent.horizontalCenter
                width: 349
                height: 32
                source: "qrc:/assets/home/input_sucess_type.png"
            }

            Item {
                objectName: "cover"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.round(finished.coverSize.width * flick.coverScale)
                height: Math.round(finished.coverSize.height * flick.coverScale)
                clip: true
                Image {
                    anchors.fill: parent
                    source: "qrc:/assets/home/my_video_default.png"
                    fillMode: Image.PreserveAspectCrop
                    visible: cover.status !== Image.Ready
                }
                Image {
                    id: cover
                    anchors.fill: parent
                    source: page.work.video_cover_url ? page.work.video_cover_url : ""
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                }
                Image {
                    anchors.centerIn: parent
                    width: 50
                    height: 50
                    source: "qrc:/assets/my/my_video_play.png"
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: finished.play()
                }
            }

            Row {
                id: buttons
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 20

                Column {
                    spacing: 3
                    Rectangle {
                        objectName: "refineButton"
                        width: 336
                        height: 42
                        radius: 21
                        color: Qt.rgba(0x64 / 255, 0x91 / 255, 1, 0.81)
                        border.width: 1
                        border.color: Qt.rgba(0x64 / 255, 0x91 / 255, 1, 0.71)
                        Text {
                            anchors.centerIn: parent
                            text: "二次精修"
                            color: "white"
                            font.pixelSize: 15
                            font.weight: Font.DemiBold
                        }
                        Image {
                            objectName: "newBadge"
                            anchors.right: parent.right
                            anchors.top: parent.top
                            anchors.topMargin: -8
                            width: 47
                            height: 21
                            source: "qrc:/assets/pics/new_fix_face.png"
                            visible: !finished.promptSeen
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: finished.openRefinement()
                        }
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "进一步优化视频质量"
                        color: Qt.rgba(1, 1, 1, 0.67)
                        font.pixelSize: 10
                    }
                }

                Rectangle {
                    objectName: "saveButton"
                    width: 336
                    height: 42
                    radius: Scaling.scaleR(21)
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: "#FF395A" }
                        GradientStop { position: 1; color: "#FF9D6B" }
                    }
                    Text {
                        anchors.centerIn: parent
                        text: finished.saveLabel
                        color: "white"
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: finished.save()
                    }
                }
            }

            // With the column's spacing on both sides: 20 (scaled) below the buttons.
            Item { id: spacer; width: 1; height: Math.max(0, Scaling.scaleH(20) - 2 * column.spacing) }

            Rectangle {
                id: description
                objectName: "descriptionPanel"
                visible: finished.hasDescription
                anchors.horizontalCenter: parent.horizontalCenter
                // 20 from the sides of the page, wider than the column of controls.
                width: page.width - 40
                height: Scaling.scaleH(180)
                radius: 18
                color: "transparent"
                border.width: 1
                border.color: "#ffffff"

                Text {
                    id: descriptionTitle
                    x: 15
                    y: 10
                    text: "视频描述"
                    color: "white"
                    font.pixelSize: 14
                    font.weight: Font.Medium
                }
                Text {
                    anchors.top: descriptionTitle.bottom
                    anchors.topMargin: 8
                    anchors.bottom: copy.top
                    x: 15
                    width: parent.width - 30
                    text: page.work.description !== undefined ? page.work.description : ""
                    color: Qt.rgba(1, 1, 1, 0.67)
                    font.pixelSize: 13
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    clip: true
                }
                Text {
                    id: copy
                    objectName: "copyButton"
                    anchors.right: parent.right
                    anchors.rightMargin: 15
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 10
                    text: "复制"
                    color: Qt.rgba(0x87 / 255, 0x87 / 255, 0x87 / 255, 0.72)
                    font.pixelSize: 13
                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -8
                        cursorShape: Qt.PointingHandCursor
                        onClicked: finished.copyText()
                    }
                }
            }
        }
    }

    RefinePromptDialog {
        id: prompt
        onContinueSaving: finished.continueSaving()
        onGoRefine: finished.openRefinement()
    }
}
