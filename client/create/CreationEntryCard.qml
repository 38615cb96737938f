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
        height: 220 // the picture's own proportions (2060 by 440)
        // Decoded at the size it is shown (Qt Quick scales a set sourceSize to the screen's
        // density): the picture is drawn for screens of twice the density.
        sourceSize.width: Math.ceil(width)
        source: "qrc:/assets/desktop/desktop_produce_make.png"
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
