import QtQuick
import QtWebEngine
import QtWebChannel
import Qirvo.App
import Qirvo.Support

// One web address under the app's own title bar. The back icon closes the whole page; links
// navigate inside it.
Rectangle {
    id: page
    required property string title
    required property string url
    color: AppGlobals.pageBackground

    TopBar {
        id: topBar
        anchors.top: parent.top
        width: parent.width
        title: page.title
        leading: Component {
            Image {
                source: "qrc:/assets/home/home_nav_back.png"
                width: 15; height: 20
                sourceSize: Qt.size(30, 40)
            }
        }
        onLeadingTapped: Navigator.closePage()
    }

    WebMessageChannel {
        id: messageChannel
        WebChannel.id: channelName
    }

    WebChannel {
        id: channel
        registeredObjects: [messageChannel]
    }

    LoadProgressBar {
        id: progressBar
        anchors.top: topBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        height: 2
    }

    WebEngineView {
        id: view
        anchors.top: progressBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        url: page.url
        backgroundColor: "transparent"
        webChannel: channel
        settings.javascriptEnabled: true
        settings.playbackRequiresUserGesture: true
        settings.showScrollBars: true

        onLoadProgressChanged: EventBuses.pageEvents.fire(EventBuses.webLoadProgress, loadProgress / 100)
        onLoadingChanged: loadingInfo => {
            if (loadingInfo.status === WebEngineView.LoadSucceededStatus)
                messageChannel.logPageFinished(loadingInfo.url)
        }
    }
}
