import QtQuick

// The player's small white glyphs, drawn rather than shipped as pictures.
Canvas {
    id: icon
    // "play", "pause", "volume", "muted", "fullscreen" or "windowed"
    property string kind: "play"
    property color color: "white"
    width: 20
    height: 20
    onKindChanged: requestPaint()

    onPaint: {
        const ctx = getContext("2d")
        const w = width, h = height
        ctx.reset()
        ctx.fillStyle = color
        ctx.strokeStyle = color
        ctx.lineWidth = 2
        ctx.beginPath()
        if (kind === "play") {
            ctx.moveTo(w * 0.25, h * 0.15); ctx.lineTo(w * 0.85, h * 0.5); ctx.lineTo(w * 0.25, h * 0.85)
            ctx.closePath(); ctx.fill()
        } else if (kind === "pause") {
            ctx.fillRect(w * 0.22, h * 0.15, w * 0.2, h * 0.7)
            ctx.fillRect(w * 0.58, h * 0.15, w * 0.2, h * 0.7)
        } else if (kind === "volume" || kind === "muted") {
            ctx.moveTo(w * 0.1, h * 0.35); ctx.lineTo(w * 0.3, h * 0.35); ctx.lineTo(w * 0.55, h * 0.12)
            ctx.lineTo(w * 0.55, h * 0.88); ctx.lineTo(w * 0.3, h * 0.65); ctx.lineTo(w * 0.1, h * 0.65)
            ctx.closePath(); ctx.fill()
            ctx.beginPath()
            if (kind === "volume") {
                ctx.arc(w * 0.55, h * 0.5, w * 0.22, -Math.PI / 4, Math.PI / 4)
                ctx.stroke()
                ctx.beginPath()
                ctx.arc(w * 0.55, h * 0.5, w * 0.38, -Math.PI / 4, Math.PI / 4)
            } else {
                ctx.moveTo(w * 0.68, h * 0.35); ctx.lineTo(w * 0.92, h * 0.65)
                ctx.moveTo(w * 0.92, h * 0.35); ctx.lineTo(w * 0.68, h * 0.65)
            }
            ctx.stroke()
        } else {
            // Four corners, pointing out for full screen and in for leaving it.
            const a = w * 0.12, b = w * 0.35, out = kind === "fullscreen"
            const corners = [[a, a, 1, 1], [w - a, a, -1, 1], [a, h - a, 1, -1], [w - a, h - a, -1, -1]]
            for (const [x, y, dx, dy] of corners) {
                const cx = out ? x : x + dx * (b - a)
                const cy = out ? y : y + dy * (b - a)
                const sx = out ? 1 : -1
                ctx.moveTo(cx, cy + sx * dy * (b - a)); ctx.lineTo(cx, cy); ctx.lineTo(cx + sx * dx * (b - a), cy)
            }
            ctx.stroke()
        }
    }
}
