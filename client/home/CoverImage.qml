import QtQuick
import Qirvo.App
import Qirvo.Home

// A network picture through the disk cache, cropped to cover its box, decoded no larger than
// it is shown, on a light grey ground until it is there. The rounded corners are a ring in the
// colour around the box, so nothing has to clip to a curve.
Item {
    id: cover
    property string url
    property real radius: 8
    property color behind: AppGlobals.pageBackground
    property color ground: "#E3E3E3"
    property alias status: picture.status
    property alias fillMode: picture.fillMode
    // Drawn over the picture and under the rounded corners.
    default property alias overlays: overlayLayer.data

    clip: true

    CachedPicture {
        id: cached
        url: cover.url
    }
    Rectangle {
        anchors.fill: parent
        color: cover.ground
        visible: picture.status !== Image.Ready
    }
    Image {
        id: picture
        objectName: "coverPicture"
        anchors.fill: parent
        source: cached.source
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        // In the box's own units: Qt Quick scales a set sourceSize to the screen's density.
        sourceSize: Qt.size(Math.ceil(cover.width), Math.ceil(cover.height))
    }
    Item {
        id: overlayLayer
        anchors.fill: parent
    }
    Rectangle {
        anchors.fill: parent
        anchors.margins: -cover.radius
        radius: 2 * cover.radius
        color: "transparent"
        border.width: cover.radius
        border.color: cover.behind
        visible: cover.radius > 0
    }
}
