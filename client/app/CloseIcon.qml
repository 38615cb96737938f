import QtQuick

// The close mark at the right of a page's title bar ("assets/home/music_alert_cancel.png").
Image {
    source: "qrc:/assets/home/music_alert_cancel.png"
    width: 15
    height: 20
    fillMode: Image.PreserveAspectFit
    sourceSize: Qt.size(30, 40)
}
