import QtQuick
import QtQuick.Controls
import Qirvo.App
import Qirvo.Home

// The article as the service writes it, growing in an editable box; "复制" copies what was
// received, "制作视频" takes the box's text into the creation screen. Leaving the page does
// not stop the writing; what arrives later goes nowhere.
Rectangle {
    id: page
    required property var request
    readonly property alias article: article

    color: AppGlobals.pageBackground
    focus: true

    GeneratedArticle {
        id: article
        request: page.request
        onGeneratedChanged: {
            // Every piece replaces the box's text with what has arrived, then shows its end.
            if (!article.done) {
                box.text = article.generated
                box.cursorPosition = box.length
                scroller.ScrollBar.vertical.position = 1 - scroller.ScrollBar.vertical.size
            }
        }
    }
    Component.onCompleted: {
        article.start()
        forceActiveFocus()
    }
    Keys.onEscapePressed: Navigator.closePage()

    function makeVideo() {
        Navigator.openGuardedPage("qrc:/Qirvo/Create/CreationPage.qml", { initialText: box.text })
    }

    TopBar {
        id: topBar
        anchors.top: parent.top
        width: parent.width
        title: article.title
        actionText: "制作视频"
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
        onActionTapped: page.makeVideo()
    }
    Tappable {
        objectName: "makeVideo"
        anchors.right: topBar.right
        anchors.rightMargin: topBar.rightInset
        y: topBar.height - 11 - 20 - height / 2
        width: 105
        height: 33
        frameRadius: 6
        name: "制作视频"
        onActivated: page.makeVideo()
    }

    Rectangle {
        id: frame
        anchors.top: topBar.bottom
        anchors.topMargin: 10
        x: 20
        width: parent.width - 40
        height: page.height - 51 - AppGlobals.statusBarHeight() - 50
        radius: 8
        color: "#363636"

        ScrollView {
            id: scroller
            x: 10
            y: 5
            width: parent.width - 15
            height: frame.height - 35 - (article.done || article.failed ? 0 : 40)
            TextArea {
                id: box
                objectName: "articleBox"
                wrapMode: TextEdit.Wrap
                color: Qt.rgba(1, 1, 1, 0.9)
                font.pixelSize: 14
                selectByMouse: true
                background: null
                padding: 0
                topPadding: 2
                cursorDelegate: Rectangle { width: 2; color: "#FF7878"; visible: box.cursorVisible }
                Accessible.name: "生成的文章"
                KeyNavigation.priority: KeyNavigation.BeforeItem
                KeyNavigation.tab: copyBar
                onTextChanged: article.noteEdited(text)
            }
        }
        Column {
            objectName: "generating"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: copyBar.top
            height: 40
            visible: !article.done && !article.failed
            AnimatedImage {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 66
                height: 22
                source: "qrc:/assets/gif/explain_article_make.gif"
                playing: parent.visible
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "文章生成中..."
                color: Qt.rgba(1, 1, 1, 0.6)
                font.pixelSize: 10
            }
        }
        Tappable {
            id: copyBar
            objectName: "copy"
            anchors.bottom: parent.bottom
            width: parent.width
            height: 30
            name: "复制"
            onActivated: article.copy()
            Text {
                x: 15
                anchors.verticalCenter: parent.verticalCenter
                text: "复制"
                color: Qt.rgba(0x87 / 255, 0x87 / 255, 0x87 / 255, 0.72)
                font.pixelSize: 13
            }
        }
    }
}
