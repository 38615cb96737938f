import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Qirvo.App
import Qirvo.Media

// The desktop video page: the video as wide as the window, letter-boxed on black, with the
// player's controls. Keys: space, left/right, up/down (see MpvPlayer.handleKey), f for full
// screen, Esc to leave it (and, when not in full screen, to close the page as on every page).
Rectangle {
    id: page
    required property string url
    // Checked once on opening: a refused address is reported by one toast, not by every
    // re-evaluation of a binding.
    property bool hasUrl: false
    readonly property MpvPlayer player: playerLoader.item
    property bool fullScreen: false
    property int windowedVisibility: Window.Windowed

    color: AppGlobals.pageBackground
    // Silent as soon as the page starts to leave (or is covered), not only once it is gone.
    StackView.onDeactivating: if (player) player.pause()
    focus: true
    Component.onCompleted: {
        hasUrl = VideoPreview.acceptUrl(url)
        forceActiveFocus()
    }
    // The keys go to the page again whenever it comes back on top of the stack.
    StackView.onActivated: forceActiveFocus()
    Component.onDestruction: if (fullScreen) setFullScreen(false)

    function setFullScreen(on) {
        const window = Window.window
        if (!window || on === fullScreen)
            return
        if (on)
            windowedVisibility = window.visibility
        fullScreen = on
        window.visibility = on ? Window.FullScreen : windowedVisibility
    }

    Keys.onPressed: event => {
        if (event.key === Qt.Key_F) {
            setFullScreen(!fullScreen)
        } else if (event.key === Qt.Key_Escape) {
            if (fullScreen)
                setFullScreen(false)
            else
                Navigator.closePage()
        } else if (!player || !player.handleKey(event.key)) {
            return
        }
        event.accepted = true
    }

    TopBar {
        id: topBar
        anchors.top: parent.top
        width: parent.width
        visible: !page.fullScreen
        title: "视频"
        trailing: Component { CloseIcon {} }
        onActionTapped: Navigator.closePage()
    }

    Rectangle {
        id: videoBox
        objectName: "videoBox"
        color: "black"
        x: page.fullScreen ? 0 : (page.width - width) / 2
        y: page.fullScreen ? 0 : topBar.height
        width: page.width
        height: page.fullScreen ? page.height : width * 9 / 16

        Loader {
            id: playerLoader
            anchors.fill: parent
            active: page.hasUrl
            sourceComponent: MpvPlayer {
                objectName: "player"
                source: page.url
            }
        }

        TapHandler {
            enabled: page.player !== null
            onTapped: page.player.togglePause()
            onDoubleTapped: page.setFullScreen(!page.fullScreen)
        }

        Loader {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            active: page.player !== null
            sourceComponent: VideoControls {
                player: page.player
                fullScreen: page.fullScreen
                onFullScreenToggled: page.setFullScreen(!page.fullScreen)
            }
        }
    }
}
