import QtQuick
import QtQuick.Window
import Qirvo.App
import Qirvo.Home

// The small floating picture at the right edge: a tap opens the tip's page, the area at its
// top right corner hides it until the program is started again.
Tappable {
    id: tip
    required property HomeScreen screen
    readonly property var tipData: AppModel.floatingTip

    visible: screen.floatingTipVisible && HomeFormat.isLive(tipData) && HomeFormat.textOf(tipData, "thumb") !== ""
    x: parent ? parent.width - 15 - width : 0
    y: (Window.height > 0 ? Window.height : 800) - 185
    width: 62
    height: picture.status === Image.Ready && picture.implicitWidth > 0
            ? Math.round(62 * picture.implicitHeight / picture.implicitWidth) : 62
    name: "查看提示"
    onActivated: Navigator.openGuardedPage(Qt.resolvedUrl("TipDetailPage.qml"), { tip: tip.tipData })

    CachedPicture {
        id: cached
        url: HomeFormat.textOf(tip.tipData, "thumb")
    }
    Image {
        id: picture
        anchors.fill: parent
        source: cached.source
        asynchronous: true
        fillMode: Image.PreserveAspectFit
        sourceSize.width: 124
    }
    Tappable {
        objectName: "closeTip"
        anchors.top: parent.top
        anchors.right: parent.right
        width: 20
        height: 20
        name: "关闭提示"
        frameRadius: 10
        onActivated: tip.screen.hideFloatingTip()
    }
}
