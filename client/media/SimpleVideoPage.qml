import QtQuick
import QtQuick.Controls
import Qirvo.App
import Qirvo.Media

// The compact video page: a spinner until the video is ready, then the video at its own
// aspect ratio over a slim position slider. A tap on the playing video pauses; the play
// icon over the paused video plays (from the start once it has ended).
Rectangle {
    id: page
    required property string url
    // Checked once on opening: a refused address is reported by one toast, not by every
    // re-evaluation of a binding.
    property bool hasUrl: false
    readonly property MpvPlayer player: playerLoader.item ? playerLoader.item.player : null
    readonly property bool initialised: player !== null && player.ready
    readonly property bool isPlaying: player !== null && player.playing

    color: AppGlobals.pageBackground
    Component.onCompleted: hasUrl = VideoPreview.acceptUrl(url)
    // Silent as soon as the page starts to leave (or is covered), not only once it is gone.
    StackView.onDeactivating: if (player) player.pause()

    TopBar {
        id: topBar
        anchors.top: parent.top
        width: parent.width
        title: "视频"
        trailing: Component { CloseIcon {} }
        onActionTapped: Navigator.closePage()
    }

    Item {
        id: body
        objectName: "body"
        anchors.top: topBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        Loader {
            id: playerLoader
            anchors.fill: parent
            active: page.hasUrl
            sourceComponent: Item {
                readonly property alias player: player

                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    // Laid out (and so drawing) from the start, shown once ready.
                    opacity: page.initialised ? 1 : 0

                    MpvPlayer {
                        id: player
                        objectName: "player"
                        source: page.url
                        width: parent.width
                        height: Math.min(width / aspectRatio, body.height - slider.height)

                        TapHandler {
                            onTapped: if (page.isPlaying) player.pause()
                        }
                    }

                    Slider {
                        id: slider
                        objectName: "positionSlider"
                        width: parent.width
                        height: 20
                        padding: 0
                        from: 0
                        to: Math.max(player.durationMs, 1)
                        enabled: page.initialised
                        onMoved: player.seekAndPlayMs(value)
                        Binding on value {
                            when: !slider.pressed
                            value: player.positionMs
                            restoreMode: Binding.RestoreNone
                        }
                    }
                }
            }
        }

        LoadingSpinner {
            objectName: "spinner"
            anchors.centerIn: parent
            visible: page.hasUrl && !page.initialised
        }

        Item {
            objectName: "playLayer"
            anchors.fill: parent
            visible: page.initialised && !page.isPlaying

            Image {
                anchors.centerIn: parent
                width: 50
                height: 50
                source: "qrc:/assets/my/my_video_play.png"
                fillMode: Image.PreserveAspectFit
                sourceSize: Qt.size(100, 100)
            }
            TapHandler {
                onTapped: page.player.play()
            }
        }
    }
}
