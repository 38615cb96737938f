import QtQuick
import QtQuick.Controls
import Qirvo.App
import Qirvo.Create

// The options at the bottom of the creation screen: subtitles and description, the sample
// video, the style cards, and the buttons that open the voice and music sheets.
Item {
    id: panel
    signal sampleVideoRequested()
    signal voiceSheetRequested()
    signal musicSheetRequested()

    component Toggle: Row {
        id: toggle
        property string label
        property bool on
        signal toggled()
        spacing: 5
        Image {
            width: 20
            height: 20
            source: toggle.on ? "qrc:/assets/home/home_zimu_circle_select.png"
                              : "qrc:/assets/home/home_zimu_circle_normal.png"
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: toggle.label
            color: "#C2C2C2"
            font.pixelSize: 12
        }
        TapHandler { onTapped: toggle.toggled() }
        HoverHandler { cursorShape: Qt.PointingHandCursor }
        Accessible.role: Accessible.CheckBox
        Accessible.name: label
        Accessible.checked: on
    }

    component OptionButton: Rectangle {
        id: option
        property string label
        signal clicked()
        width: 190
        height: 30
        radius: 8
        color: "#545454"
        opacity: optionMouse.pressed ? 0.8 : 1
        Text {
            anchors.centerIn: parent
            text: option.label
            color: "white"
            font.pixelSize: 13
            font.weight: Font.Medium
        }
        MouseArea {
            id: optionMouse
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: option.clicked()
        }
        Accessible.role: Accessible.Button
        Accessible.name: label
    }

    Text {
        id: note
        width: parent.width
        height: 28
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        text: "创作过程均由AI完成，每一帧画面都是原创"
        color: "#696969"
        font.pixelSize: 12
    }

    Rectangle {
        anchors.top: note.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        color: "#363636"

        Column {
            width: parent.width

            Item {
                x: 20
                width: parent.width - 40
                height: 30
                Toggle {
                    anchors.verticalCenter: parent.verticalCenter
                    label: "添加字幕"
                    on: CreationSelection.subtitles
                    onToggled: CreationSelection.subtitles = !CreationSelection.subtitles
                }
                Toggle {
                    anchors.centerIn: parent
                    label: "输出视频描述"
                    on: CreationSelection.description
                    onToggled: CreationSelection.description = !CreationSelection.description
                }
                Item {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.max(sampleLabel.implicitWidth, 80)
                    height: 30
                    Text {
                        id: sampleLabel
                        anchors.centerIn: parent
                        text: "示例输出视频"
                        color: "#C2C2C2"
                        font.pixelSize: 12
                    }
                    Rectangle {
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.top: sampleLabel.bottom
                        anchors.topMargin: 1
                        width: 80
                        height: 0.5
                        color: Qt.rgba(1, 1, 1, 0.5)
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: panel.sampleVideoRequested()
                    }
                    Accessible.role: Accessible.Link
                    Accessible.name: "示例输出视频"
                }
            }

            Rectangle {
                width: parent.width
                height: 0.5
                color: Qt.rgba(1, 1, 1, 0.1)
            }

            Column {
                x: 20
                width: parent.width - 20
                topPadding: 5
                bottomPadding: 10
                spacing: 5
                Text {
                    text: "画面风格"
                    color: "#C2C2C2"
                    font.pixelSize: 13
                }
                ListView {
                    id: styles
                    width: parent.width
                    height: 84
                    orientation: ListView.Horizontal
                    spacing: 10
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: AppModel.styles
                    ScrollBar.horizontal: ScrollBar { policy: ScrollBar.AsNeeded }

                    delegate: Item {
                        id: styleCard
                        required property var modelData
                        required property int index
                        readonly property bool chosen: CreationSelection.styleIdAt(index) === CreationSelection.styleId
                        width: 74
                        height: 84
                        RoundedImage {
                            anchors.fill: parent
                            radius: 6
                            source: styleCard.modelData.style_icon !== undefined ? String(styleCard.modelData.style_icon) : ""
                        }
                        Rectangle {
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: 22
                            color: Qt.rgba(0x25 / 255, 0x25 / 255, 0x25 / 255, 0.58)
                            Text {
                                anchors.centerIn: parent
                                width: parent.width - 4
                                horizontalAlignment: Text.AlignHCenter
                                elide: Text.ElideRight
                                text: styleCard.modelData.style_name !== undefined ? String(styleCard.modelData.style_name) : ""
                                color: "white"
                                font.pixelSize: 12
                            }
                        }
                        Rectangle {
                            anchors.fill: parent
                            radius: 6
                            color: "transparent"
                            border.width: 2
                            border.color: styleCard.chosen ? "#ECB993" : "transparent"
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: CreationSelection.chooseStyle(styleCard.index)
                        }
                        Accessible.role: Accessible.RadioButton
                        Accessible.name: styleCard.modelData.style_name !== undefined ? String(styleCard.modelData.style_name) : ""
                        Accessible.checked: chosen
                    }
                }
            }

            Column {
                x: 20
                width: parent.width - 40
                bottomPadding: 10
                spacing: 5
                Text {
                    text: "辅助功能"
                    color: "#C2C2C2"
                    font.pixelSize: 13
                }
                Item {
                    width: parent.width
                    height: 30
                    OptionButton {
                        label: "配音角色"
                        onClicked: panel.voiceSheetRequested()
                    }
                    OptionButton {
                        anchors.right: parent.right
                        label: "背景音乐"
                        onClicked: panel.musicSheetRequested()
                    }
                }
            }
        }
    }
}
