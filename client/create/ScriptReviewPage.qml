import QtQuick
import QtQuick.Controls
import Qirvo.App
import Qirvo.Create

// Step two: the article cut into segments, checked for sensitive words; the user edits,
// deletes or replaces, and "下一步" checks again and submits.
Rectangle {
    id: page
    required property string text

    color: AppGlobals.pageBackground
    focus: true

    ScriptReview {
        id: review
        textWidth: list.width - 20
        onCheckResultShown: (count) => {
            sensitiveDialog.count = count
            sensitiveDialog.open()
        }
        onReplaced: (count) => {
            replaceResult.count = count
            replaceResult.open()
        }
        onSubmitted: (data) => Navigator.openPage(Qt.resolvedUrl("SubmittedPage.qml"), { reply: data })
        onBindingRequired: Navigator.requestPhoneBinding()
    }

    Component.onCompleted: {
        review.open(page.text)
        forceActiveFocus()
    }

    function back() {
        page.forceActiveFocus()
        Navigator.closePage()
    }

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape || event.key === Qt.Key_Back) {
            page.back()
            event.accepted = true
        }
    }

    StepHeader {
        id: header
        y: AppGlobals.statusBarHeight() + (AppGlobals.statusBarHeight() < 45 ? 10 : 0)
        width: parent.width
        title: "文本解说"
        onBack: page.back()
        onNext: {
            page.forceActiveFocus()
            review.next()
        }
    }

    Image {
        id: steps
        anchors.top: header.bottom
        anchors.topMargin: 10
        anchors.horizontalCenter: parent.horizontalCenter
        width: 349
        height: 32
        source: "qrc:/assets/home/input_second_type.png"
    }

    ListView {
        id: list
        anchors.top: steps.bottom
        anchors.topMargin: 15
        anchors.bottom: parent.bottom
        anchors.bottomMargin: AppGlobals.bottomInset()
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(Scaling.scaleW(339), parent.width - 30)
        spacing: 10
        clip: true
        model: review.segments
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        footer: Item { width: 1; height: 120 }

        delegate: Rectangle {
            id: card
            required property int index
            required property string text
            required property string markedText
            required property bool editing
            required property bool sensitive
            required property real textHeight
            required property real warningHeight
            required property real cardHeight

            width: list.width
            height: cardHeight
            visible: cardHeight > 0
            radius: 8
            color: "#363636"
            clip: true

            property var editor: null
            function finishEdit() {
                review.finish(card.index, card.editor ? card.editor.text : card.text)
            }

            Text {
                x: 10
                y: 5
                width: parent.width - 20
                height: card.textHeight
                visible: !card.editing
                textFormat: Text.StyledText
                text: card.markedText
                wrapMode: Text.Wrap
                color: "#A5A5A5"
                font.pixelSize: 15
            }
            Loader {
                x: 10
                y: 5
                width: parent.width - 20
                height: card.textHeight
                active: card.editing
                sourceComponent: ScrollView {
                    TextArea {
                        id: editorArea
                        text: card.text
                        wrapMode: TextEdit.Wrap
                        color: "#A5A5A5"
                        font.pixelSize: 15
                        selectByMouse: true
                        background: null
                        padding: 0
                        cursorDelegate: Rectangle {
                            width: 2
                            color: "#FF7878"
                            visible: editorArea.activeFocus && editorArea.cursorVisible
                        }
                        Component.onCompleted: {
                            card.editor = editorArea
                            forceActiveFocus()
                            cursorPosition = length
                        }
                        onTextChanged: {
                            const fitted = review.fitSegmentText(text)
                            if (fitted !== text) {
                                const at = Math.min(cursorPosition, fitted.length)
                                text = fitted
                                cursorPosition = at
                                return
                            }
                            review.updateText(card.index, text)
                        }
                        Keys.onPressed: (event) => {
                            // Ctrl+Enter finishes; Enter alone inserts a line break.
                            if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                                    && (event.modifiers & Qt.ControlModifier)) {
                                card.finishEdit()
                                event.accepted = true
                            }
                        }
                        Accessible.name: "段落内容"
                    }
                }
            }
            Row {
                id: actions
                y: 5 + card.textHeight
                anchors.right: parent.right
                anchors.rightMargin: 10
                height: 30
                Repeater {
                    model: card.editing ? ["完成"] : ["编辑", "删除"]
                    delegate: Item {
                        id: action
                        required property string modelData
                        width: 40
                        height: 30
                        Text {
                            anchors.centerIn: parent
                            text: action.modelData
                            color: Qt.rgba(0x87 / 255, 0x87 / 255, 0x87 / 255, 0.72)
                            font.pixelSize: 14
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: {
                                if (action.modelData === "编辑")
                                    review.edit(card.index)
                                else if (action.modelData === "完成")
                                    card.finishEdit()
                                else
                                    review.remove(card.index)
                            }
                        }
                        Accessible.role: Accessible.Button
                        Accessible.name: action.modelData
                    }
                }
            }

            Item {
                visible: card.sensitive
                anchors.top: actions.bottom
                x: 10
                width: parent.width - 20
                height: card.warningHeight
                Rectangle {
                    width: parent.width
                    height: 0.5
                    color: "#5c5c5c"
                }
                Row {
                    y: 5.5
                    spacing: 10
                    Image {
                        width: 18
                        height: 18
                        source: "qrc:/assets/home/article_country_wrong.png"
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "内容包含敏感词需要修改"
                        color: Qt.rgba(0xBE / 255, 0x3F / 255, 0x3F / 255, 0.72)
                        font.pixelSize: 13
                    }
                }
            }
        }
    }

    ReplaceButton {
        x: 20
        y: page.height - 100
        onTap: {
            review.startReplace()
            replaceDialog.open()
        }
    }

    SensitiveResultDialog { id: sensitiveDialog }
    ReplaceDialog {
        id: replaceDialog
        review: review
    }
    ReplaceResultDialog { id: replaceResult }
}
