import QtQuick
import Qt5Compat.GraphicalEffects
import Qirvo.App
import Qirvo.Create

// The queue notice after a submission. The back key is refused: "返回首页" is the only way
// out, and it closes every page above the main frame.
Rectangle {
    id: page
    required property var reply

    color: AppGlobals.pageBackground
    focus: true
    Component.onCompleted: forceActiveFocus()

    QueueNotice {
        id: notice
        data: page.reply
    }

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape || event.key === Qt.Key_Back || event.key === Qt.Key_Backspace)
            event.accepted = true
    }

    // A label or number with its warm glow below it.
    // A caption with the soft orange glow under it.
    component GlowText: Item {
        id: glow
        property string text
        property int size: 13
        property color color: "white"
        implicitWidth: label.implicitWidth
        implicitHeight: label.implicitHeight
        DropShadow {
            anchors.fill: label
            source: label
            verticalOffset: 4
            radius: 7
            samples: 15
            color: "#FF6B20"
            transparentBorder: true
        }
        Text {
            id: label
            visible: false
            text: glow.text
            color: glow.color
            font.pixelSize: glow.size
            font.weight: Font.DemiBold
        }
    }

    component LineText: Text {
        color: "white"
        font.pixelSize: 12
        font.weight: Font.Medium
    }

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        y: AppGlobals.statusBarHeight() + 30
        width: parent.width - 40

        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 349
            height: 32
            source: "qrc:/assets/home/input_fourth_type.png"
        }
        Item { width: 1; height: 100 }
        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 266
            height: 308
            source: "qrc:/assets/home/produce_sucess_bg.png"

            Column {
                y: 95
                width: parent.width
                spacing: 10
                Image {
                    anchors.horizontalCenter: parent.horizontalCenter
                    height: 36
                    fillMode: Image.PreserveAspectFit
                    source: "qrc:/assets/produce/produce_sucess.png"
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    textFormat: Text.StyledText
                    text: "作品制作已提交，正在全力高速为您赶制<br>&nbsp;&nbsp;&nbsp;&nbsp;制作完成后，您可在"
                        + "<font color=\"#9A2E42\"><b>创作中心</b></font>查看"
                    color: Qt.rgba(1, 1, 1, 0.92)
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    lineHeight: 1.6
                }
            }

            Item {
                anchors.bottom: parent.bottom
                x: 15
                width: parent.width - 15
                height: 72

                GlowText {
                    y: parent.height / 4 - height / 2
                    text: "制作排队"
                }
                Row {
                    anchors.right: parent.right
                    anchors.rightMargin: 15
                    y: parent.height / 4 - height / 2
                    LineText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: notice.waitCount !== 0 ? "前方还有" : "恭喜前方通畅，即刻开始制作"
                    }
                    GlowText {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: notice.waitCount !== 0
                        text: notice.waitCount
                        size: 17
                        color: "#9A2E42"
                    }
                    LineText {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: notice.waitCount !== 0
                        text: "个作品等待制作"
                    }
                }
                GlowText {
                    y: parent.height * 3 / 4 - height / 2
                    text: "预计用时"
                }
                Row {
                    anchors.right: parent.right
                    anchors.rightMargin: 15
                    y: parent.height * 3 / 4 - height / 2
                    LineText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "您的作品预计"
                    }
                    GlowText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: notice.minutes
                        size: 17
                        color: "#9A2E42"
                    }
                    LineText {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "分钟完成"
                    }
                }
            }
        }
        Item { width: 1; height: 45 }
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 157
            height: 42
            radius: 21
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.28)
            color: Qt.rgba(0x55 / 255, 0x55 / 255, 0x55 / 255, 0.24)
            opacity: homeMouse.pressed ? 0.8 : 1
            Text {
                anchors.centerIn: parent
                text: "返回首页"
                color: "white"
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }
            MouseArea {
                id: homeMouse
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: Navigator.closeAllPages()
            }
            Accessible.role: Accessible.Button
            Accessible.name: "返回首页"
        }
    }
}
