import QtQuick
import Qirvo.App

// One work of the list: cover (or its status's placeholder) with the status strip, the text
// and the creation time.
Rectangle {
    id: row

    required property string workId
    required property string statusLine
    required property string placeholder
    required property bool failed
    required property string coverSource
    required property string text
    required property string createdAt

    signal tapped()
    signal longPressed()

    height: 103
    radius: Scaling.scaleR(8)
    color: "#424242"
    clip: true

    Item {
        id: cover
        width: 138
        height: 103
        clip: true

        Image {
            anchors.fill: parent
            source: row.placeholder
            fillMode: Image.PreserveAspectCrop
            visible: picture.status !== Image.Ready
        }
        Image {
            id: picture
            anchors.fill: parent
            source: row.coverSource
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            sourceSize: Qt.size(276, 206)
        }
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 22
            color: Qt.rgba(0x25 / 255, 0x25 / 255, 0x25 / 255, 0.58)
            Text {
                anchors.right: parent.right
                anchors.rightMargin: 5
                anchors.verticalCenter: parent.verticalCenter
                text: row.statusLine
                color: "white"
                font.pixelSize: 12
            }
        }
        // Its size follows the window, but the text shrinks to stay inside the cover above
        // the strip, and the badge around it follows the text.
        Rectangle {
            objectName: "failedBadge"
            visible: row.failed
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.verticalCenter: parent.verticalCenter
            anchors.verticalCenterOffset: -11
            width: failedText.contentWidth + 16
            height: failedText.contentHeight + 8
            radius: height / 2
            color: Qt.rgba(0, 0, 0, 0.45)
            Text {
                id: failedText
                objectName: "failedText"
                anchors.centerIn: parent
                width: cover.width - 28
                height: cover.height - 22 - 16
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                fontSizeMode: Text.Fit
                minimumPixelSize: 8
                text: "制作失败"
                color: "white"
                font.pixelSize: Scaling.scaleSp(12)
            }
        }
    }

    Text {
        objectName: "workText"
        anchors.left: cover.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 10
        height: 60
        text: row.text
        color: "white"
        font.pixelSize: 12
        wrapMode: Text.Wrap
        maximumLineCount: 3
        elide: Text.ElideRight
    }

    Text {
        objectName: "createdAt"
        // Right-aligned in its own box, so that a long text is cut short instead of running
        // over the cover.
        anchors.left: cover.right
        anchors.right: parent.right
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        anchors.bottom: parent.bottom
        height: 31
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: Text.AlignRight
        elide: Text.ElideRight
        text: row.createdAt
        color: "white"
        font.pixelSize: 12
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: (mouse) => {
            // A right click is the desktop's long press.
            if (mouse.button === Qt.RightButton)
                row.longPressed()
            else
                row.tapped()
        }
        onPressAndHold: row.longPressed()
    }
}
