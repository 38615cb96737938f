import QtQuick
import QtQuick.Controls
import Qirvo.App
import Qirvo.Create

// Step one: the article, its length, the creation options; "下一步" checks them and opens
// the segment review.
Rectangle {
    id: page
    property string initialText

    color: AppGlobals.pageBackground
    focus: true

    CreationScreen {
        id: screen
        onTruncateOffered: truncateDialog.open()
        onReviewRequested: (text) => Navigator.openPage(Qt.resolvedUrl("ScriptReviewPage.qml"), { text: text })
    }

    Component.onCompleted: {
        screen.article = initialText
        screen.load()
        forceActiveFocus()
    }
    Component.onDestruction: AppModel.showSizeList = false

    function back() {
        page.forceActiveFocus()
        AppModel.showSizeList = false
        Navigator.closePage()
    }

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape || event.key === Qt.Key_Back) {
            if (AppModel.showSizeList)
                AppModel.showSizeList = false
            else
                page.back()
            event.accepted = true
        }
    }

    StepHeader {
        id: header
        y: AppGlobals.statusBarHeight() + (AppGlobals.statusBarHeight() < 45 ? 10 : 0)
        width: parent.width
        title: "输入内容"
        onBack: page.back()
        onNext: screen.next()
    }

    Image {
        id: steps
        anchors.top: header.bottom
        anchors.topMargin: 10
        anchors.horizontalCenter: parent.horizontalCenter
        width: 349
        height: 32
        source: "qrc:/assets/home/input_first_type.png"
    }

    Rectangle {
        id: articleBox
        anchors.top: steps.bottom
        anchors.topMargin: 10
        anchors.bottom: options.top
        x: 20
        width: parent.width - 40
        radius: 8
        color: "#363636"

        ScrollView {
            id: scroll
            anchors.top: parent.top
            anchors.bottom: toolBar.top
            width: parent.width
            clip: true

            TextArea {
                id: article
                text: screen.article
                wrapMode: TextEdit.Wrap
                color: Qt.rgba(1, 1, 1, 0.9)
                font.pixelSize: 14
                placeholderText: "请通过复制粘贴或者图片文字识别将文章内容输入到输入框中。"
                placeholderTextColor: Qt.rgba(1, 1, 1, 0.43)
                selectByMouse: true
                background: null
                leftPadding: 15
                rightPadding: 15
                topPadding: 12
                cursorDelegate: Rectangle {
                    width: 2
                    color: "#FF7878"
                    visible: article.activeFocus && article.cursorVisible
                }
                onTextChanged: if (text !== screen.article) screen.article = text
                Accessible.name: "文章内容"
            }
        }
        Connections {
            target: screen
            function onArticleChanged() {
                if (article.text !== screen.article)
                    article.text = screen.article
            }
        }

        NumberAnimation {
            id: scrollToEnd
            target: scroll.contentItem
            property: "contentY"
            duration: 300
            easing.type: Easing.BezierSpline
            easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
        }

        Item {
            id: toolBar
            anchors.bottom: parent.bottom
            width: parent.width
            height: 30

            Row {
                x: 15
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    text: "粘贴"
                    color: "#878787"
                    font.pixelSize: 13
                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -6
                        cursorShape: Qt.PointingHandCursor
                        onClicked: {
                            if (!screen.paste())
                                return
                            article.cursorPosition = article.length
                            Qt.callLater(() => {
                                const flick = scroll.contentItem
                                scrollToEnd.to = Math.max(0, flick.contentHeight - flick.height)
                                scrollToEnd.restart()
                            })
                        }
                    }
                    Accessible.role: Accessible.Button
                    Accessible.name: "粘贴"
                }
                Text {
                    text: " | "
                    color: "#878787"
                    font.pixelSize: 13
                }
                Text {
                    text: "清空"
                    color: "#878787"
                    font.pixelSize: 13
                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -6
                        cursorShape: Qt.PointingHandCursor
                        onClicked: screen.clear()
                    }
                    Accessible.role: Accessible.Button
                    Accessible.name: "清空"
                }
            }
            Text {
                anchors.right: parent.right
                anchors.rightMargin: 15
                anchors.verticalCenter: parent.verticalCenter
                text: screen.counterText
                color: "#878787"
                font.pixelSize: 13
            }
        }
    }

    CreationOptionsPanel {
        id: options
        anchors.bottom: parent.bottom
        width: parent.width
        height: 256 + AppGlobals.bottomInset()
        onSampleVideoRequested: screen.openSampleVideo()
        onVoiceSheetRequested: voiceSheet.open()
        onMusicSheetRequested: musicSheet.open()
    }

    SizeListOverlay {
        anchors.fill: parent
    }

    VoicePickerSheet { id: voiceSheet }
    MusicPickerSheet { id: musicSheet }
    TruncateDialog {
        id: truncateDialog
        onConfirmed: screen.truncate()
    }
}
