import QtQuick
import QtQuick.Controls
import Qirvo.App
import Qirvo.Create

// The background-music sheet. Every opening loads the library anew and starts with no
// sample playing; closing it stops the sample it started. The choice is written into
// CreationSelection.bgm and reported through changed(bgmId).
//
//     MusicPickerSheet { id: music; initialBgmId: "3"; onChanged: (bgmId) => ... }
//     music.open()
Drawer {
    id: sheet

    // The track to mark as used once the list arrives; "" for none.
    property string initialBgmId
    signal changed(string bgmId)

    edge: Qt.BottomEdge
    modal: true
    width: parent ? parent.width : 0
    height: 500
    padding: 0
    background: Rectangle { color: "#424242" }

    onAboutToShow: content.active = true
    onClosed: content.active = false

    Loader {
        id: content
        anchors.fill: parent
        active: false
        sourceComponent: Item {
            id: body
            MusicPicker {
                id: picker
                initialBgmId: sheet.initialBgmId
                onChosen: (bgmId) => sheet.changed(bgmId)
            }
            Component.onCompleted: picker.load()
            Component.onDestruction: picker.close()

            // Taps on empty parts of the sheet do nothing.
            MouseArea { anchors.fill: parent }

            Row {
                id: header
                x: 20
                width: parent.width - 20
                height: 40
                spacing: 0

                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: picker.headline
                    color: "#C2C2C2"
                    font.pixelSize: 14
                    font.weight: Font.Medium
                }
                Rectangle {
                    id: chip
                    visible: picker.chipVisible
                    anchors.verticalCenter: parent.verticalCenter
                    width: 161
                    height: 20
                    radius: 10
                    color: "#3A3A3A"
                    Rectangle {
                        id: chipLabel
                        width: 100
                        height: parent.height
                        radius: 10
                        color: "#FF9D6B"
                        Text {
                            anchors.fill: parent
                            anchors.leftMargin: 10
                            verticalAlignment: Text.AlignVCenter
                            text: picker.chipText
                            elide: Text.ElideRight
                            color: "white"
                            font.pixelSize: 10
                        }
                    }
                    Image {
                        anchors.left: chipLabel.right
                        anchors.leftMargin: 4
                        anchors.verticalCenter: parent.verticalCenter
                        width: 6
                        height: 6
                        source: "qrc:/assets/home/music_bg_delete.png"
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: picker.clearChoice()
                    }
                    Accessible.role: Accessible.Button
                    Accessible.name: "清除背景音乐"
                }
            }
            Item {
                anchors.right: parent.right
                anchors.rightMargin: 26 - (80 - 14) / 2
                width: 80
                height: 40
                Image {
                    anchors.centerIn: parent
                    width: 14
                    height: 14
                    source: "qrc:/assets/home/music_alert_cancel.png"
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: sheet.close()
                }
                Accessible.role: Accessible.Button
                Accessible.name: "关闭"
            }

            ListView {
                id: list
                anchors.top: header.bottom
                x: 20
                width: parent.width - 20
                height: 460
                clip: true
                model: picker.rows
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                delegate: Item {
                    id: row
                    required property var modelData
                    required property int index
                    width: list.width
                    // Whole pixels: a divider that starts between two pixels is dropped by
                    // the software renderer.
                    height: 67

                    Image {
                        id: noneIcon
                        visible: row.modelData.icon === ""
                        anchors.verticalCenter: parent.verticalCenter
                        width: 42
                        height: 42
                        source: "qrc:/assets/home/none_music_bg.png"
                    }
                    RoundedImage {
                        visible: !noneIcon.visible
                        anchors.verticalCenter: parent.verticalCenter
                        width: 42
                        height: 42
                        radius: 21
                        source: row.modelData.icon
                    }
                    Column {
                        anchors.left: noneIcon.right
                        anchors.leftMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 10
                        Text {
                            text: row.modelData.none ? "无背景音乐" : row.modelData.name
                            color: "white"
                            font.pixelSize: 12
                        }
                        Text {
                            visible: !row.modelData.none
                            text: row.modelData.duration
                            color: "white"
                            font.pixelSize: 12
                        }
                    }
                    Item {
                        id: playArea
                        visible: !row.modelData.none
                        anchors.right: useButton.left
                        anchors.rightMargin: 15 - (50 - 15) / 2
                        anchors.verticalCenter: parent.verticalCenter
                        width: 50
                        height: 50
                        Image {
                            anchors.centerIn: parent
                            width: 15
                            height: 15
                            source: picker.playingIndex === row.index ? "qrc:/assets/home/video_play_select.png"
                                                                     : "qrc:/assets/home/video_play_normal.png"
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: picker.togglePreview(row.index)
                        }
                        Accessible.role: Accessible.Button
                        Accessible.name: picker.playingIndex === row.index ? "停止试听" : "试听"
                    }
                    Image {
                        id: useButton
                        readonly property bool used: picker.bgmId === row.modelData.id
                        anchors.right: parent.right
                        anchors.rightMargin: 20
                        anchors.verticalCenter: parent.verticalCenter
                        width: 53
                        height: 24
                        source: used ? "qrc:/assets/home/music_use_select.png" : "qrc:/assets/home/music_use_normal.png"
                        Text {
                            anchors.centerIn: parent
                            text: useButton.used ? "已使用" : "使用"
                            color: "white"
                            font.pixelSize: 12
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: picker.use(row.index)
                        }
                        Accessible.role: Accessible.Button
                        Accessible.name: useButton.used ? "已使用" : "使用"
                    }
                    Rectangle {
                        objectName: "rowDivider"
                        y: Math.floor(parent.height - height)
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.rightMargin: 20
                        height: 0.5
                        color: "#5C5C5C"
                    }
                }
            }
        }
    }
}
