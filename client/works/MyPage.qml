import QtQuick
import Qirvo.App
import Qirvo.Account
import Qirvo.Works

// The "我的" tab: who is signed in, and the works. Both reload whenever a sign-in completes
// anywhere in the app.
Rectangle {
    id: page
    color: AppGlobals.pageBackground

    Component.onCompleted: SessionStore.refreshUser()

    Connections {
        target: EventBuses.accountEvents
        function onDelivered(type) {
            if (type !== EventBuses.signedIn)
                return
            worksSection.fetch()
            SessionStore.refreshUser()
        }
    }

    TopBar {
        id: topBar
        anchors.top: parent.top
        width: parent.width
        title: "Qirv"
        leading: Component {
            Image {
                objectName: "settingsIcon"
                source: "qrc:/assets/icon/my_setting_icon.png"
                width: AppGlobals.isDesktop() ? 34 : Scaling.scaleW(20)
                height: AppGlobals.isDesktop() ? 34 : Scaling.scaleW(24)
                sourceSize: Qt.size(width * 2, height * 2)
            }
        }
        onLeadingTapped: Navigator.openGuardedPage("qrc:/Qirvo/Support/SettingsPage.qml")
    }

    Text {
        id: idLine
        objectName: "idLine"
        anchors.top: topBar.bottom
        anchors.left: parent.left
        anchors.leftMargin: 20
        text: "ID：" + SessionStore.userId
        color: "white"
        font.pixelSize: 15
        font.weight: Font.Medium
    }

    WorksListSection {
        id: worksSection
        objectName: "worksSection"
        anchors.top: idLine.bottom
        anchors.topMargin: 15
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}
