import QtQuick
import QtQuick.Controls
import Qirvo.App
import Qirvo.Home

// The floating tip's long picture, and at the bottom the button that saves the official
// account's QR code (or opens its folder once it is saved).
Rectangle {
    id: page
    required property var tip
    readonly property alias controller: detail

    color: AppGlobals.pageBackground
    focus: true

    TipDetail {
        id: detail
        tip: page.tip
    }
    Component.onCompleted: {
        detail.checkFile()
        forceActiveFocus()
    }
    Keys.onEscapePressed: Navigator.closePage()

    Flickable {
        id: scroller
        anchors.fill: parent
        contentHeight: longPicture.height + band.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        CachedPicture {
            id: cached
            url: HomeFormat.textOf(page.tip, "url_thumb")
        }
        Image {
            id: placeholder
            width: page.width
            height: sourceSize.width > 0 ? width * sourceSize.height / sourceSize.width : 0
            source: "qrc:/assets/pics/tip_floating_default.png"
            visible: longPicture.status !== Image.Ready
        }
        Image {
            id: longPicture
            objectName: "longPicture"
            width: page.width
            height: status === Image.Ready && implicitWidth > 0
                    ? width * implicitHeight / implicitWidth : placeholder.height
            source: cached.source
            asynchronous: true
            fillMode: Image.PreserveAspectFit
            // Qt Quick scales a set sourceSize to the screen's density.
            sourceSize.width: Math.ceil(page.width)
        }
    }

    TopBar {
        anchors.top: parent.top
        width: parent.width
        leading: Component {
            Tappable {
                objectName: "back"
                width: 24
                height: 24
                name: "返回"
                frameRadius: 4
                Image {
                    anchors.centerIn: parent
                    width: 15
                    height: 20
                    source: "qrc:/assets/home/home_nav_back.png"
                }
                onActivated: Navigator.closePage()
            }
        }
        onLeadingTapped: Navigator.closePage()
    }

    Rectangle {
        id: band
        anchors.bottom: parent.bottom
        width: parent.width
        height: 250
        color: "white"
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: detail.saveOrOpen()
        }
        Tappable {
            id: button
            objectName: "saveButton"
            anchors.centerIn: parent
            width: HomeFormat.scaled(259)
            height: HomeFormat.scaled(40)
            frameRadius: HomeFormat.scaled(20)
            name: detail.buttonLabel
            onActivated: detail.saveOrOpen()
            Rectangle {
                anchors.fill: parent
                radius: HomeFormat.scaled(20)
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: "#6390FF" }
                    GradientStop { position: 1; color: "#A175FF" }
                }
                opacity: button.pressed ? 0.85 : 1
            }
            Text {
                objectName: "buttonLabel"
                anchors.centerIn: parent
                text: detail.buttonLabel
                color: "white"
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }
        }
    }
}
