import QtQuick

// One candidate picture of the strip (74 by 84): the picture, the highlight border, the marks
// for "being painted" and "new", and the kind name at its foot.
Item {
    id: tile
    required property int index
    required property var modelData
    property bool selected: false
    // The keyboard is on the strip: a ring inside the highlight.
    property bool focusShown: false
    signal tapped()

    width: 74
    height: 84

    Rectangle {
        anchors.fill: parent
        color: "#252525"
    }
    Image {
        anchors.fill: parent
        source: tile.modelData.picture
        fillMode: Image.PreserveAspectCrop
        sourceSize: Qt.size(148, 168)
        asynchronous: true
        cache: true
    }
    Image {
        anchors.right: parent.right
        anchors.top: parent.top
        width: 58
        height: 58
        visible: tile.modelData.painting
        source: "qrc:/assets/pics/pic_generate.png"
    }
    Image {
        anchors.right: parent.right
        anchors.top: parent.top
        width: 18
        height: 11
        visible: tile.modelData.isNew
        source: "qrc:/assets/pics/generate_new.png"
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 22
        color: Qt.rgba(0x25 / 255, 0x25 / 255, 0x25 / 255, 0.58)
        Text {
            anchors.centerIn: parent
            width: parent.width - 4
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            text: tile.modelData.kindName
            color: "white"
            font.pixelSize: 12
        }
    }
    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.width: 2
        border.color: tile.selected ? "#ECB993" : "transparent"
        Rectangle {
            anchors.fill: parent
            anchors.margins: 2
            color: "transparent"
            border.width: 1
            border.color: "white"
            visible: tile.focusShown
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: tile.tapped()
    }

    Accessible.role: Accessible.ListItem
    Accessible.name: modelData.kindName + (modelData.painting ? "，生成中" : "") + (modelData.isNew ? "，新图片" : "")
    Accessible.selected: selected
}
