import QtQuick
import QtQuick.Controls
import Qirvo.App
import Qirvo.Create

// The narrator sheet: voice cards, the speed slider, the audition and "确定". Every opening
// starts from the selected voice; closing it stops the audition it started.
Drawer {
    id: sheet
    edge: Qt.BottomEdge
    modal: true
    width: parent ? parent.width : 0
    height: 280 + AppGlobals.bottomInset()
    padding: 0
    background: Rectangle { color: "#424242" }

    onAboutToShow: content.active = true
    onClosed: content.active = false

    Loader {
        id: content
        anchors.fill: parent
        active: false
        sourceComponent: Item {
            VoicePicker { id: picker }
            Component.onCompleted: picker.open()
            Component.onDestruction: picker.close()

            // Taps on empty parts of the sheet do nothing.
            MouseArea { anchors.fill: parent }

            Column {
                x: 26
                y: 10
                width: parent.width - 52
                spacing: 0

                Text {
                    text: "配音角色"
                    color: "#C2C2C2"
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    bottomPadding: 10
                }
                ListView {
                    id: voices
                    width: parent.width
                    height: 74
                    orientation: ListView.Horizontal
                    spacing: 10
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: picker.cards
                    ScrollBar.horizontal: ScrollBar { policy: ScrollBar.AsNeeded }

                    delegate: Item {
                        id: card
                        required property var modelData
                        required property int index
                        readonly property bool chosen: picker.chosenId !== "" && modelData.id === picker.chosenId
                        width: 74
                        height: 74

                        Rectangle {
                            visible: card.modelData.none
                            anchors.fill: parent
                            radius: 20
                            color: "#5B5B5B"
                            Text {
                                anchors.centerIn: parent
                                text: "无配音"
                                color: Qt.rgba(1, 1, 1, 0.32)
                                font.pixelSize: 12
                            }
                        }
                        RoundedImage {
                            visible: !card.modelData.none
                            anchors.fill: parent
                            radius: 6
                            source: card.modelData.avatar
                        }
                        Rectangle {
                            visible: !card.modelData.none
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: 22
                            color: Qt.rgba(0x25 / 255, 0x25 / 255, 0x25 / 255, 0.58)
                            Text {
                                anchors.centerIn: parent
                                width: parent.width - 4
                                horizontalAlignment: Text.AlignHCenter
                                elide: Text.ElideRight
                                text: card.modelData.name
                                color: "white"
                                font.pixelSize: 12
                            }
                        }
                        Rectangle {
                            anchors.fill: parent
                            radius: card.modelData.none ? 20 : 6
                            color: "transparent"
                            border.width: 1.5
                            border.color: card.chosen ? "#ECB993" : "transparent"
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: picker.choose(card.index)
                        }
                        Accessible.role: Accessible.RadioButton
                        Accessible.name: card.modelData.none ? "无配音" : card.modelData.name
                        Accessible.checked: chosen
                    }
                }
                Item {
                    width: parent.width
                    height: 30
                    Text {
                        anchors.bottom: parent.bottom
                        text: "语速 " + picker.speedLabel + "x"
                        color: "#C2C2C2"
                        font.pixelSize: 13
                    }
                    Text {
                        id: audition
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        text: "试听"
                        color: "#FF3F5B"
                        font.pixelSize: 11
                        MouseArea {
                            anchors.fill: parent
                            anchors.margins: -8
                            cursorShape: Qt.PointingHandCursor
                            onClicked: picker.audition()
                        }
                        Accessible.role: Accessible.Button
                        Accessible.name: "试听"
                    }
                }
                Slider {
                    id: slider
                    width: parent.width
                    topPadding: 10
                    from: 0.6
                    to: 2.5
                    value: picker.speed
                    live: true
                    onPressedChanged: picker.slide(pressed ? "onChangeStart : " : "onChangeEnd : ", value)
                    onMoved: picker.slide("onChanged : ", value)
                    background: Rectangle {
                        x: slider.leftPadding
                        y: slider.topPadding + slider.availableHeight / 2 - height / 2
                        width: slider.availableWidth
                        height: 2
                        radius: 1
                        color: "#707070"
                    }
                    handle: Rectangle {
                        x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
                        y: slider.topPadding + slider.availableHeight / 2 - height / 2
                        width: 18
                        height: 18
                        radius: 9
                        color: "white"
                    }
                    Accessible.name: "语速"
                }
                Item { width: 1; height: 10 }
                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 336
                    height: 42
                    radius: 21
                    opacity: confirmMouse.pressed ? 0.8 : 1
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: "#FF395A" }
                        GradientStop { position: 1; color: "#FF9D6B" }
                    }
                    Text {
                        anchors.centerIn: parent
                        text: "确定"
                        color: "white"
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                    }
                    MouseArea {
                        id: confirmMouse
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: {
                            picker.confirm()
                            sheet.close()
                        }
                    }
                    Accessible.role: Accessible.Button
                    Accessible.name: "确定"
                }
            }
        }
    }
}
