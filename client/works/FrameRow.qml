import QtQuick

// One storyboard frame: thumbnail, label badge with the unseen-picture dot, the two small
// buttons, the text and the server's note.
Rectangle {
    id: row

    required property string detailId
    required property string picture
    required property string indexLabel
    required property bool isNew
    required property bool deleted
    required property string text
    required property string repairText

    signal open()
    signal toggleDeleted()

    height: 120
    color: "#363636"
    radius: 6

    Rectangle {
        id: thumb
        x: 11
        anchors.verticalCenter: parent.verticalCenter
        width: 98
        height: 98
        color: "#E3E3E3"
        clip: true
        Image {
            anchors.fill: parent
            source: row.picture
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            sourceSize: Qt.size(196, 196)
        }
        Rectangle {
            anchors.fill: parent
            color: "#99000000"
            visible: row.deleted
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: row.deleted ? Qt.ArrowCursor : Qt.PointingHandCursor
            onClicked: row.open()
        }
    }

    Item {
        id: body
        anchors.left: thumb.right
        anchors.leftMargin: 10
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.top: thumb.top
        anchors.bottom: thumb.bottom

        Item {
            id: header
            width: parent.width
            height: 23
            Image {
                id: badge
                width: 64
                height: 23
                source: "qrc:/assets/pics/pics_shot.png"
                Text {
                    anchors.centerIn: parent
                    width: parent.width - 6
                    horizontalAlignment: Text.AlignHCenter
                    text: row.indexLabel
                    color: "white"
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                }
            }
            Rectangle {
                objectName: "newDot"
                anchors.left: badge.right
                anchors.leftMargin: 4
                anchors.top: badge.top
                width: 8
                height: 8
                radius: 4
                color: "#FF3D3D"
                visible: row.isNew
            }
            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                SmallButton {
                    text: row.deleted ? "已删除" : "修改"
                    plain: row.deleted
                    onTapped: if (!row.deleted) row.open()
                }
                SmallButton {
                    text: row.deleted ? "恢复" : "删除"
                    onTapped: row.toggleDeleted()
                }
            }
        }

        Rectangle {
            id: rule
            anchors.top: header.bottom
            anchors.topMargin: 6
            width: parent.width
            height: 1
            color: "#5C8BFF"
        }

        Text {
            anchors.top: rule.bottom
            anchors.topMargin: 6
            width: parent.width
            text: row.text
            color: Qt.rgba(1, 1, 1, 0.58)
            font.pixelSize: 11
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }

        Text {
            anchors.bottom: parent.bottom
            width: parent.width
            text: row.repairText
            visible: text !== ""
            color: "#FF705C"
            font.pixelSize: 10
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }
    }
}
