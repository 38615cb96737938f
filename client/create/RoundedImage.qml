import QtQuick

// A network picture cropped to cover its box, with rounded corners (a circle when the radius
// is half the width). The picture loads asynchronously; until then the fill colour shows.
Canvas {
    id: canvas
    property url source
    property real radius: 0
    property color fill: "#5B5B5B"

    renderTarget: Canvas.Image
    onSourceChanged: if (source.toString() !== "") loadImage(source)
    onImageLoaded: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()
    Component.onCompleted: if (source.toString() !== "") loadImage(source)

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        ctx.beginPath()
        ctx.roundedRect(0, 0, width, height, radius, radius)
        ctx.closePath()
        ctx.clip()
        ctx.fillStyle = fill
        ctx.fillRect(0, 0, width, height)
        if (source.toString() === "" || !isImageLoaded(source))
            return
        // Cover: the largest centred part of the picture with the box's proportions.
        const data = ctx.createImageData(source)
        const scale = Math.max(width / data.width, height / data.height)
        const sw = width / scale
        const sh = height / scale
        ctx.drawImage(source, (data.width - sw) / 2, (data.height - sh) / 2, sw, sh, 0, 0, width, height)
    }
}
