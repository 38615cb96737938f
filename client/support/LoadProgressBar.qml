import QtQuick
import Qirvo.App

// A 2-high bar fed by WebLoadProgress on pageEvents; a finished page shows it empty.
Item {
    id: bar
    property real progress: 0
    implicitHeight: 2

    Connections {
        target: EventBuses.pageEvents
        function onDelivered(type, payload) {
            if (type === EventBuses.webLoadProgress)
                bar.progress = payload
        }
    }

    Rectangle {
        height: parent.height
        width: parent.width * (bar.progress >= 1 ? 0 : bar.progress)
        color: "#03A9F4"
    }
}
