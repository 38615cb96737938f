import QtQuick
import QtQuick.Controls
import Qirvo.App
import Qirvo.Refine

// The candidate pictures of one frame, as a bottom sheet: refresh and close, the kind and the
// preview of the highlighted candidate, the strip of candidates and "确认使用". Every opening
// starts afresh and loads the candidates again.
//
//     RepaintPanel { id: candidates }
//     candidates.openFor(shot.frameId)
Drawer {
    id: sheet

    property string detailId

    function openFor(id) {
        detailId = id
        open()
    }

    edge: Qt.BottomEdge
    modal: true
    focus: true
    parent: Overlay.overlay
    width: parent ? parent.width : 0
    height: parent ? Math.min(575, parent.height * 0.9) : 575
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: Rectangle { color: "#424242" }

    onAboutToShow: content.active = true
    onOpened: if (content.item) content.item.focusStrip()
    onClosed: content.active = false

    readonly property bool desktop: AppGlobals.isDesktop()
    function w(n) { return desktop ? n : Scaling.scaleW(n) }

    Loader {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        active: false
        focus: true
        sourceComponent: Rectangle {
            id: body
            color: "#131313"
            focus: true
            Accessible.role: Accessible.Dialog
            Accessible.name: "图片列表"

            RepaintPanelController {
                id: panel
                detailId: sheet.detailId
                onCloseRequested: sheet.close()
            }
            Component.onCompleted: panel.open()
            function focusStrip() { strip.forceActiveFocus() }

            // Taps on empty parts of the sheet do nothing.
            MouseArea { anchors.fill: parent }

            Keys.onEscapePressed: sheet.close()

            Row {
                id: topLine
                anchors.right: parent.right
                anchors.rightMargin: 16
                height: 40
                spacing: 20

                IconButton {
                    id: refreshButton
                    objectName: "refreshButton"
                    anchors.verticalCenter: parent.verticalCenter
                    source: "qrc:/assets/pics/pic_refresh_white.png"
                    iconWidth: 16
                    iconHeight: 18
                    name: "刷新"
                    onClicked: panel.fetchRepaints()
                    KeyNavigation.tab: closeButton
                }
                IconButton {
                    id: closeButton
                    objectName: "closeButton"
                    anchors.verticalCenter: parent.verticalCenter
                    source: "qrc:/assets/home/music_alert_cancel.png"
                    iconWidth: 14
                    iconHeight: 14
                    name: "关闭"
                    onClicked: sheet.close()
                    KeyNavigation.tab: strip
                }
            }

            Item {
                id: title
                anchors.top: topLine.bottom
                x: 16
                width: 97
                height: 27
                Image {
                    anchors.fill: parent
                    source: "qrc:/assets/pics/pics_list_title.png"
                }
                Text {
                    anchors.centerIn: parent
                    width: parent.width - 8
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    text: panel.kindName
                    color: "white"
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                }
                Accessible.role: Accessible.StaticText
                Accessible.name: panel.kindName
            }

            Rectangle {
                id: preview
                objectName: "preview"
                anchors.top: title.bottom
                anchors.topMargin: 4
                anchors.horizontalCenter: parent.horizontalCenter
                width: 400
                height: 250
                color: "#252525"
                clip: true
                Image {
                    anchors.fill: parent
                    source: panel.preview
                    fillMode: Image.PreserveAspectCrop
                    sourceSize: Qt.size(800, 500)
                    asynchronous: true
                    cache: true
                }
                Accessible.role: Accessible.Graphic
                Accessible.name: "预览 " + panel.kindName
            }

            ListView {
                id: strip
                objectName: "candidateStrip"
                anchors.top: preview.bottom
                anchors.topMargin: 10
                x: sheet.w(10)
                width: parent.width - x - sheet.w(10)
                height: 84
                orientation: ListView.Horizontal
                spacing: sheet.w(10)
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                activeFocusOnTab: true
                // The arrows go to the controller: a step is a tap on the neighbouring tile.
                keyNavigationEnabled: false
                model: panel.tiles
                currentIndex: panel.selectedIndex
                highlightFollowsCurrentItem: false
                onCurrentIndexChanged: if (currentIndex >= 0) positionViewAtIndex(currentIndex, ListView.Contain)
                delegate: CandidateTile {
                    selected: index === panel.selectedIndex
                    focusShown: selected && strip.activeFocus
                    onTapped: panel.tap(index)
                }
                Keys.onLeftPressed: panel.step(-1)
                Keys.onRightPressed: panel.step(1)
                Keys.onReturnPressed: panel.confirm()
                Keys.onEnterPressed: panel.confirm()
                KeyNavigation.tab: useButton

                Accessible.role: Accessible.List
                Accessible.name: "候选图片"
            }

            Text {
                id: dashes
                anchors.top: strip.bottom
                anchors.topMargin: 10
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width - 32, 700)
                clip: true
                horizontalAlignment: Text.AlignHCenter
                text: "-".repeat(120)
                color: Qt.rgba(1, 1, 1, 0.23)
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }

            Rectangle {
                id: useButton
                objectName: "useButton"
                anchors.top: dashes.bottom
                anchors.topMargin: 20
                anchors.horizontalCenter: parent.horizontalCenter
                width: 336
                height: 42
                radius: 21
                activeFocusOnTab: true
                opacity: useMouse.pressed ? 0.8 : 1
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: "#1581FF" }
                    GradientStop { position: 1; color: "#47BDFF" }
                }
                border.width: activeFocus ? 2 : 0
                border.color: "white"
                Text {
                    anchors.centerIn: parent
                    text: "确认使用"
                    color: "white"
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
                MouseArea {
                    id: useMouse
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: panel.confirm()
                }
                Keys.onReturnPressed: panel.confirm()
                Keys.onEnterPressed: panel.confirm()
                Keys.onSpacePressed: panel.confirm()
                KeyNavigation.tab: refreshButton
                Accessible.role: Accessible.Button
                Accessible.name: "确认使用"
                Accessible.onPressAction: panel.confirm()
            }
        }
    }
}
