import QtQuick
import QtQuick.Controls
import Qirvo.App
import Qirvo.Create
import Qirvo.Refine
import Qirvo.Works

// "画面列表": every frame of one work, deleted ones included, with the options of the next
// assembly above them.
Rectangle {
    id: page
    required property string workId

    color: AppGlobals.pageBackground
    readonly property alias controller: board

    Storyboard {
        id: board
        workId: page.workId
    }
    Component.onCompleted: board.open()

    TopBar {
        id: topBar
        objectName: "topBar"
        anchors.top: parent.top
        width: parent.width
        title: "画面列表"
        leading: Component {
            Image {
                source: "qrc:/assets/home/home_nav_back.png"
                width: 24
                height: 24
                sourceSize: Qt.size(48, 48)
            }
        }
        onLeadingTapped: Navigator.closePage()
        actionText: "合成视频"
        actionStyle: TopBar.Assemble
        // Tappable either way; only the caption greys when every frame is deleted.
        actionCaptionColor: board.anyFrameKept ? "white" : "#888888"
        onActionTapped: if (reassembly.mayAssemble()) assembleDialog.open()
    }

    Row {
        id: options
        anchors.top: topBar.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 50
        height: 36

        OptionMark {
            objectName: "musicOption"
            text: "背景音乐"
            checked: board.withMusic
            onTapped: musicSheet.open()
        }
        OptionMark {
            objectName: "subtitlesOption"
            text: "字幕"
            checked: board.withSubtitles
            onTapped: board.withSubtitles = !board.withSubtitles
        }
        OptionMark {
            objectName: "descriptionOption"
            text: "视频描述"
            checked: board.withDescription
            onTapped: board.withDescription = !board.withDescription
        }
    }

    FramesListModel { id: frames }

    BusyIndicator {
        anchors.horizontalCenter: parent.horizontalCenter
        y: list.y + 40 - height / 2
        width: 36
        height: 36
        z: 2
        visible: board.refreshing
        running: visible
    }

    ListView {
        id: list
        objectName: "framesList"
        anchors.top: options.bottom
        anchors.topMargin: 10
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: 353
        clip: true
        spacing: 10
        model: frames
        ScrollBar.vertical: ScrollBar { }
        delegate: FrameRow {
            width: ListView.view.width
            onOpen: board.openShot(detailId)
            onToggleDeleted: board.setFrameDeleted(detailId, !deleted)
        }
        onDragEnded: if (contentY - originY < -60) board.pullRefresh()
    }

    MusicPickerSheet {
        id: musicSheet
        parent: Overlay.overlay
        height: parent ? parent.height * 0.8 : 500
        initialBgmId: board.musicId
        onChanged: (bgmId) => board.musicId = bgmId
    }

    Reassembly { id: reassembly }

    AssembleConfirmDialog {
        id: assembleDialog
        objectName: "assembleDialog"
        onConfirmed: reassembly.submitReassembly(board.workId, board.withSubtitles, board.withDescription,
            board.musicId)
    }
}
