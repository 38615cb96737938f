import QtQuick
import QtQuick.Controls
import Qirvo.App
import Qirvo.Works

// "我的视频": the notice banner and one row per work, or the empty state. Pull past the top
// to reload; a long press on a work asks whether to delete it.
Item {
    id: section

    // Whether it fetched when it opened (benches and tests fill AppModel.works themselves).
    property bool fetchOnOpen: true
    property alias coverFolder: rows.coverFolder

    function fetch() { controller.fetch() }
    // What a long press on a work's row does.
    function askDelete(workId) {
        deleteDialog.workId = workId
        deleteDialog.open()
    }

    WorksList { id: controller }
    WorksListModel { id: rows }
    // A list that fills from empty opens at its top, banner included: the banner (the list's
    // header) only takes its height once there are rows, after the view has placed the first.
    Connections {
        id: fill
        target: rows
        property bool wasEmpty
        Component.onCompleted: wasEmpty = rows.count === 0
        function onCountChanged() {
            if (wasEmpty && rows.count > 0)
                Qt.callLater(list.positionViewAtBeginning)
            wasEmpty = rows.count === 0
        }
    }

    Component.onCompleted: if (fetchOnOpen) controller.fetch()

    Text {
        id: heading
        x: 20
        text: "我的视频"
        color: "white"
        font.pixelSize: 15
        font.weight: Font.DemiBold
    }

    Column {
        objectName: "emptyState"
        anchors.centerIn: list
        visible: rows.count === 0
        spacing: 15
        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            source: "qrc:/assets/my/my_blank_icon.png"
            width: 152
            height: 156
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "空空如也，快去制作吧！"
            color: "white"
            font.pixelSize: 13
        }
    }

    BusyIndicator {
        objectName: "refreshSpinner"
        anchors.horizontalCenter: parent.horizontalCenter
        y: list.y + 40 - height / 2
        width: 36
        height: 36
        z: 2
        visible: controller.refreshing
        running: visible
    }

    ListView {
        id: list
        objectName: "worksList"
        anchors.top: heading.bottom
        anchors.topMargin: 12
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        clip: true
        spacing: 8
        model: rows
        reuseItems: true
        cacheBuffer: 400
        boundsBehavior: Flickable.DragAndOvershootBounds
        ScrollBar.vertical: ScrollBar { }

        header: Item {
            width: list.width
            height: rows.count > 0 ? 38 : 0
            visible: rows.count > 0
            Rectangle {
                objectName: "banner"
                width: parent.width
                height: 30
                radius: 12.5
                color: Qt.rgba(0x55 / 255, 0x55 / 255, 0x55 / 255, 0.24)
                Text {
                    anchors.fill: parent
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    textFormat: Text.StyledText
                    text: "视频内容即将只保存<font color=\"#9A2E42\"><b>7</b></font>天，请及时下载保存"
                    color: Qt.rgba(1, 1, 1, 0.53)
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    lineHeight: 1.6
                }
            }
        }

        delegate: WorkRow {
            width: ListView.view.width
            onTapped: controller.tap(workId)
            onLongPressed: section.askDelete(workId)
        }

        // Pulled past the top and let go: reload.
        onDragEnded: if (contentY - originY < -60) controller.pullRefresh()
    }

    Dialog {
        id: deleteDialog
        objectName: "deleteDialog"
        property string workId
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        focus: true
        title: "确定要删除吗？"
        width: 300
        footer: DialogButtonBox {
            Button {
                text: "取消"
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                text: "确定"
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: controller.deleteWork(workId)
    }
}
