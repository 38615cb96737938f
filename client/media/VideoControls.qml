import QtQuick
import QtQuick.Controls
import Qirvo.Media

// The desktop player's control bar: play/pause, time, seek bar, volume and full screen.
Rectangle {
    id: controls
    required property MpvPlayer player
    property bool fullScreen: false
    signal fullScreenToggled()

    height: 44
    gradient: Gradient {
        GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.0) }
        GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.75) }
    }

    Row {
        id: leftGroup
        anchors.left: parent.left
        anchors.leftMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10

        ControlIcon {
            objectName: "playPauseButton"
            anchors.verticalCenter: parent.verticalCenter
            kind: controls.player.playing ? "pause" : "play"
            TapHandler { onTapped: controls.player.togglePause() }
        }
        Text {
            objectName: "timeLabel"
            anchors.verticalCenter: parent.verticalCenter
            color: "white"
            font.pixelSize: 12
            text: controls.player.formatTime(seekBar.pressed ? seekBar.value : controls.player.position)
                  + " / " + controls.player.formatTime(controls.player.duration)
        }
    }

    Slider {
        id: seekBar
        objectName: "seekBar"
        anchors.left: leftGroup.right
        anchors.right: rightGroup.left
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        from: 0
        to: Math.max(controls.player.duration, 0.001)
        enabled: controls.player.ready
        focusPolicy: Qt.NoFocus
        onMoved: controls.player.seek(value)
        Binding on value {
            when: !seekBar.pressed
            value: controls.player.position
            restoreMode: Binding.RestoreNone
        }
    }

    Row {
        id: rightGroup
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        ControlIcon {
            objectName: "muteButton"
            anchors.verticalCenter: parent.verticalCenter
            kind: controls.player.muted || controls.player.volume === 0 ? "muted" : "volume"
            TapHandler { onTapped: controls.player.muted = !controls.player.muted }
        }
        Slider {
            id: volumeBar
            objectName: "volumeBar"
            anchors.verticalCenter: parent.verticalCenter
            width: 90
            from: 0
            to: 100
            focusPolicy: Qt.NoFocus
            onMoved: controls.player.volume = value
            Binding on value {
                when: !volumeBar.pressed
                value: controls.player.volume
                restoreMode: Binding.RestoreNone
            }
        }
        ControlIcon {
            objectName: "fullScreenButton"
            anchors.verticalCenter: parent.verticalCenter
            kind: controls.fullScreen ? "windowed" : "fullscreen"
            TapHandler { onTapped: controls.fullScreenToggled() }
        }
    }
}
