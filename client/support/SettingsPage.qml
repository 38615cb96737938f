import QtQuick
import QtQuick.Controls
import Qirvo.App
import Qirvo.Support

// Everything that is not about making videos: the documents, the contact page, account
// deletion, the complaint form, the apps, sign-out and the version.
Rectangle {
    id: page
    color: AppGlobals.pageBackground
    focus: true

    readonly property bool desktop: AppGlobals.isDesktop()

    SettingsScreen {
        id: screen
        onDeleteConfirmationRequested: deleteDialog.open()
    }

    Component.onCompleted: forceActiveFocus()

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape || event.key === Qt.Key_Back) {
            Navigator.closePage()
            event.accepted = true
        }
    }

    TopBar {
        id: topBar
        anchors.top: parent.top
        width: parent.width
        title: "设置"
        leading: Component { CloseIcon {} }
        onLeadingTapped: Navigator.closePage()
    }

    // A tile that takes focus with Tab and acts on Enter or Space as on a click.
    component Tile: Rectangle {
        id: tile
        property string label
        signal activated()

        color: "#363636"
        radius: 10
        border.width: activeFocus ? 2 : 0
        border.color: "#FF9457"
        opacity: tileMouse.pressed ? 0.8 : 1
        activeFocusOnTab: true
        Keys.onReturnPressed: tile.activated()
        Keys.onEnterPressed: tile.activated()
        Keys.onSpacePressed: tile.activated()
        Accessible.role: Accessible.Button
        Accessible.name: label
        Accessible.onPressAction: tile.activated()

        MouseArea {
            id: tileMouse
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: tile.activated()
        }
    }

    Flickable {
        id: scroll
        anchors.top: topBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentHeight: column.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            width: scroll.width

            Repeater {
                model: screen.rows
                delegate: Item {
                    required property var modelData
                    width: column.width
                    height: 72

                    Tile {
                        objectName: "settingRow"
                        label: modelData.name
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: 10
                        width: page.desktop ? Math.min(987, column.width - 40) : Scaling.scaleW(341)
                        height: page.desktop ? 52 : Scaling.scaleW(62)
                        onActivated: screen.tap(modelData.type)
                        onActiveFocusChanged: if (activeFocus) scroll.contentY = Math.max(0, Math.min(parent.y, scroll.contentHeight - scroll.height))

                        Row {
                            anchors.left: parent.left
                            anchors.leftMargin: page.desktop ? 15 : Scaling.scaleW(15)
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 10
                            Image {
                                anchors.verticalCenter: parent.verticalCenter
                                source: "qrc:/" + modelData.icon
                                width: 24
                                height: 24
                                sourceSize: Qt.size(48, 48)
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: modelData.name
                                color: "white"
                                font.pixelSize: 15
                                font.weight: Font.Medium
                            }
                        }
                        Image {
                            anchors.right: parent.right
                            anchors.rightMargin: page.desktop ? 15 : Scaling.scaleW(15)
                            anchors.verticalCenter: parent.verticalCenter
                            source: "qrc:/assets/my/nav_arrow_right.png"
                            width: page.desktop ? 9 : Scaling.scaleW(9)
                            height: page.desktop ? 13 : Scaling.scaleW(13)
                            sourceSize: Qt.size(18, 26)
                        }
                    }
                }
            }

            Item { width: 1; height: 50 - 10 }

            Tile {
                id: signOutButton
                objectName: "signOutButton"
                label: "退出登录"
                anchors.horizontalCenter: parent.horizontalCenter
                width: page.desktop ? 341 : Scaling.scaleW(341)
                height: 62
                onActivated: screen.signOut()
                onActiveFocusChanged: if (activeFocus) scroll.contentY = Math.max(0, scroll.contentHeight - scroll.height)

                Text {
                    anchors.centerIn: parent
                    text: "退出登录"
                    color: "white"
                    font.pixelSize: 15
                    font.weight: Font.Medium
                }
            }

            Item { width: 1; height: 20 }

            Text {
                objectName: "versionLine"
                anchors.horizontalCenter: parent.horizontalCenter
                text: screen.versionLine
                color: "#979797"
                font.pixelSize: 14
            }

            Item { width: 1; height: 30 }
        }
    }

    DeleteAccountDialog {
        id: deleteDialog
        onConfirmed: screen.deleteAccount()
        onClosed: page.forceActiveFocus()
    }
}
