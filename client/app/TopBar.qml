import QtQuick
import Qirvo.App

// The title bar at the top of every page: a left box (usually back or close), the centred
// title, and a right box with optional content and an action button. Taps in either box are
// delivered even when the button is disabled or absent; the page decides what they mean.
Item {
    id: bar

    // How the action button looks: the usual warm gradient, or the blue of "合成视频".
    enum ActionStyle { Standard, Assemble }

    property string title
    property real leftInset: 20
    property real rightInset: 20
    property Component leading
    property Component trailing
    property string actionText: ""
    property bool actionEnabled: true
    // A page may grey only the caption of a button that stays live ("合成视频").
    property color actionCaptionColor: actionEnabled ? "white" : "#888888"
    property int actionStyle: TopBar.Standard
    // On phones the button is narrower for a short caption ("生成").
    property bool actionCompact: false

    signal leadingTapped()
    signal actionTapped()

    readonly property bool desktop: AppGlobals.isDesktop()

    // A 40-high row above an 11-high bottom margin.
    implicitHeight: 51 + AppGlobals.statusBarHeight()
    implicitWidth: parent ? parent.width : 375

    Item {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: bar.leftInset
        anchors.rightMargin: bar.rightInset
        anchors.bottomMargin: 11
        height: 40

        Item {
            id: leftBox
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            width: 120
            height: 40

            Loader {
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: bar.leading
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: bar.leading ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: bar.leadingTapped()
            }
        }

        Text {
            anchors.left: leftBox.right
            anchors.right: rightBox.left
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            text: bar.title
            color: "white"
            font.pixelSize: 15
            font.weight: Font.Bold
        }

        Item {
            id: rightBox
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 120
            height: 40

            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                layoutDirection: Qt.LeftToRight

                Loader {
                    anchors.verticalCenter: parent.verticalCenter
                    sourceComponent: bar.trailing
                }

                Rectangle {
                    id: actionButton
                    objectName: "actionButton"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: bar.actionText !== ""
                    height: bar.desktop ? 33 : Scaling.scaleW(26)
                    width: bar.desktop ? 105 : Scaling.scaleW(bar.actionCompact ? 65 : 76)
                    radius: Scaling.scaleR(6)
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop {
                            objectName: "gradientStart"
                            position: 0
                            color: !bar.actionEnabled ? "#545454" : bar.actionStyle === TopBar.Assemble ? "#1581FF" : "#F7BC3A"
                        }
                        GradientStop {
                            objectName: "gradientEnd"
                            position: 1
                            color: !bar.actionEnabled ? "#545454" : bar.actionStyle === TopBar.Assemble ? "#47BDFF" : "#FF3F5B"
                        }
                    }
                    Text {
                        objectName: "actionCaption"
                        anchors.centerIn: parent
                        text: bar.actionText
                        color: bar.actionCaptionColor
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                    }
                }
            }

            MouseArea {
                anchors.fill: parent
                cursorShape: bar.actionText !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: bar.actionTapped()
            }
        }
    }
}
