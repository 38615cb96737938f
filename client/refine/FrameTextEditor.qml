import QtQuick
import QtQuick.Controls
import Qirvo.Refine

// "字幕内容": the frame's subtitle text in an editable field over the shot page, with paste,
// clear and the counter; "提交" checks it for sensitive words and saves it. Words the service
// flags are underlined while the user types. Esc cancels; Ctrl+Enter submits (Enter itself
// breaks the line).
//
//     Loader { active: page.editing; sourceComponent: FrameTextEditor {
//         detailId: shot.frameId; onDone: page.editing = false; onCancelled: page.editing = false } }
FocusScope {
    id: layer

    property alias detailId: editor.detailId
    signal done()
    signal cancelled()

    anchors.fill: parent
    focus: true
    Accessible.role: Accessible.Dialog
    Accessible.name: "字幕内容"

    FrameTextEditorController {
        id: editor
        onSaved: layer.done()
        onTextChanged: {
            if (field.text !== editor.text) {
                field.text = editor.text
                field.cursorPosition = field.length
            }
        }
    }
    Component.onCompleted: {
        field.text = editor.text
        field.cursorPosition = field.length
        field.forceActiveFocus()
    }

    Keys.onEscapePressed: layer.cancelled()
    Keys.onPressed: (event) => {
        if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && (event.modifiers & Qt.ControlModifier)) {
            editor.saveFrameText()
            event.accepted = true
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.1)
        // Taps beside the card do nothing.
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            onWheel: (wheel) => wheel.accepted = true
        }
    }

    Rectangle {
        id: card
        anchors.centerIn: parent
        width: 301
        height: 350
        radius: 8
        color: "#252525"

        MouseArea { anchors.fill: parent }

        Text {
            id: title
            y: 15
            anchors.horizontalCenter: parent.horizontalCenter
            text: "字幕内容"
            color: "white"
            font.pixelSize: 15
            font.weight: Font.DemiBold
        }

        Rectangle {
            id: box
            anchors.top: title.bottom
            anchors.topMargin: 10
            x: 20
            width: parent.width - 40
            height: 200
            radius: 8
            color: "#363636"

            Flickable {
                id: scroller
                x: 10
                y: 8
                width: parent.width - 20
                height: parent.height - tools.height - 8
                contentWidth: width
                contentHeight: field.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar { }

                TextArea.flickable: TextArea {
                    id: field
                    objectName: "textField"
                    padding: 0
                    background: null
                    wrapMode: TextEdit.Wrap
                    color: Qt.rgba(1, 1, 1, 0.9)
                    selectionColor: "#5C8BFF"
                    selectedTextColor: "white"
                    font.pixelSize: 12
                    readOnly: editor.busy
                    cursorDelegate: Rectangle {
                        width: 2
                        color: "#FF7878"
                        visible: field.cursorVisible
                    }
                    onTextChanged: {
                        if (text === editor.text)
                            return
                        const cursor = editor.edit(text, cursorPosition)
                        if (text !== editor.text) {
                            text = editor.text
                            cursorPosition = cursor
                        }
                    }
                    Keys.onPressed: (event) => {
                        if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                                && (event.modifiers & Qt.ControlModifier)) {
                            editor.saveFrameText()
                            event.accepted = true
                        }
                    }
                    // The field would take Tab for a tab character (KeyNavigation does not reach it).
                    Keys.onTabPressed: pasteButton.forceActiveFocus(Qt.TabFocusReason)
                    Keys.onBacktabPressed: submitButton.forceActiveFocus(Qt.BacktabFocusReason)
                    Accessible.name: "字幕内容"
                }
            }

            WordMarker {
                document: field.textDocument
                words: editor.flaggedWords
                color: "#FF5858"
            }

            Item {
                id: tools
                anchors.bottom: parent.bottom
                width: parent.width
                height: 30
                Row {
                    x: 15
                    anchors.verticalCenter: parent.verticalCenter
                    ToolText {
                        id: pasteButton
                        objectName: "pasteButton"
                        text: "粘贴"
                        onClicked: editor.paste()
                        KeyNavigation.tab: clearButton
                    }
                    Text {
                        text: " | "
                        color: "#878787"
                        font.pixelSize: 13
                    }
                    ToolText {
                        id: clearButton
                        objectName: "clearButton"
                        text: "清空"
                        onClicked: editor.clear()
                        KeyNavigation.tab: cancelButton
                    }
                }
                Text {
                    objectName: "counter"
                    anchors.right: parent.right
                    anchors.rightMargin: 15
                    anchors.verticalCenter: parent.verticalCenter
                    text: editor.counterText
                    color: "#878787"
                    font.pixelSize: 13
                    Accessible.role: Accessible.StaticText
                    Accessible.name: "已输入" + editor.counterText
                }
            }
        }

        Row {
            anchors.top: box.bottom
            anchors.topMargin: 35
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 20
            ChoiceButton {
                id: cancelButton
                objectName: "cancelButton"
                text: "取消"
                onClicked: layer.cancelled()
                KeyNavigation.tab: submitButton
            }
            ChoiceButton {
                id: submitButton
                objectName: "submitButton"
                text: "提交"
                primary: true
                enabled: !editor.busy
                onClicked: editor.saveFrameText()
                KeyNavigation.tab: field
                KeyNavigation.backtab: cancelButton
            }
        }
    }
}
