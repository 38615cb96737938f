import QtQuick

// The first item of the creation tab: a tap opens the creation screen.
Item {
    id: card
    signal tap()

    implicitWidth: 1030 + 26
    implicitHeight: titleRow.height + 10 + picture.height

    Item {
        id: titleRow
        width: parent.width
        height: 23
        Text {
            x: 26
            anchors.verticalCenter: parent.verticalCenter
            text: "视频AI"
            color: Qt.rgba(1, 1, 1, 0.72)
            font.pixelSize: 15
            font.bold: true
        }
        Image {
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            width: 119
            height: 23
            source: "qrc:/assets/icon/truing.png"
        }
    }
    Image {
        id: picture
        anchors.top: titleRow.bottom
        anchors.topMargin: 10
        anchors.horizontalCenter: parent.horizontalCenter
        width: 1030
        height: 220
        source: "qrc:/assets/desktop/desktop_produce_make.png"
        // The asset is drawn for twice this size: decoded at the size shown (Qt scales by the
        // screen's pixel ratio), it takes a quarter of the memory on an ordinary screen.
        sourceSize: Qt.size(width, height)
        asynchronous: true
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            console.log("click 视频制作")
            card.tap()
        }
    }
    Accessible.role: Accessible.Button
    Accessible.name: "视频AI"
}
