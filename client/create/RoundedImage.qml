import QtQuick

// A network picture cropped to cover its box, with rounded corners (a circle when the radius
// is half the width). The picture loads asynchronously and is cached; until then the fill
// colour shows.
Canvas {
    id: canvas
    property url source
    property real radius: 0
    property color fill: "#5B5B5B"

    renderTarget: Canvas.Image
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    Image {
        id: picture
        visible: false
        asynchronous: true
        cache: true
        source: canvas.source
        onStatusChanged: canvas.requestPaint()
    }

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        ctx.beginPath()
        ctx.roundedRect(0, 0, width, height, radius, radius)
        ctx.closePath()
        ctx.clip()
        ctx.fillStyle = fill
        ctx.fillRect(0, 0, width, height)
        const iw = picture.implicitWidth
        const ih = picture.implicitHeight
        if (picture.status !== Image.Ready || iw <= 0 || ih <= 0)
            return
        // Cover: the largest centred part of the picture with the box's proportions.
        const scale = Math.max(width / iw, height / ih)
        const sw = width / scale
        const sh = height / scale
        ctx.drawImage(picture, (iw - sw) / 2, (ih - sh) / 2, sw, sh, 0, 0, width, height)
    }
}
