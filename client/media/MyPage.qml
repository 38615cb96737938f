import QtQuick
import Qirvo.App
import Qirvo.Account

// The "我的" tab: who is signed in.
Rectangle {
    id: page
    color: AppGlobals.pageBackground

    function reload() {
        SessionStore.refreshUser()
    }

    Component.onCompleted: reload()

    Connections {
        target: EventBuses.accountEvents
        function onDelivered(type) {
            if (type === EventBuses.signedIn)
                page.reload()
        }
    }

    TopBar {
        id: topBar
        anchors.top: parent.top
        width: parent.width
        title: "Qirv"
    }

    Text {
        anchors.top: topBar.bottom
        anchors.left: parent.left
        anchors.leftMargin: 20
        text: "ID：" + (AppModel.user.user_id !== undefined && AppModel.user.user_id !== null ? AppModel.user.user_id : "")
        color: "white"
        font.pixelSize: 15
        font.weight: Font.Medium
    }
}
