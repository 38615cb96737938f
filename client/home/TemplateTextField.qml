import QtQuick
import QtQuick.Controls
import Qirvo.Home

// A free-text field of a template: title, a box for the text, "粘贴", "清空" and the counter.
Item {
    id: field
    required property TemplateForm form
    required property int index
    required property var spec
    readonly property string title: HomeFormat.textOf(spec, "form_title")
    readonly property int maxLength: form.maxLengthOf(spec)
    readonly property alias input: input

    height: 40 + 263

    FieldTitle {
        width: parent.width
        title: field.title
    }
    Rectangle {
        y: 40
        x: 20
        width: parent.width - 40
        height: 263
        radius: 8
        color: "#363636"

        ScrollView {
            id: scroller
            x: 10
            y: 5
            width: parent.width - 15
            height: 228
            TextArea {
                id: input
                objectName: "input"
                wrapMode: TextEdit.Wrap
                color: Qt.rgba(1, 1, 1, 0.9)
                font.pixelSize: 14
                placeholderText: HomeFormat.textOf(field.spec, "form_placeholder")
                placeholderTextColor: Qt.rgba(1, 1, 1, 0.43)
                selectByMouse: true
                background: null
                padding: 0
                topPadding: 2
                leftPadding: 0
                cursorDelegate: Rectangle { width: 2; color: "#FF7878"; visible: input.cursorVisible }
                Accessible.name: field.title !== "" ? field.title : "文本输入"
                KeyNavigation.priority: KeyNavigation.BeforeItem
                KeyNavigation.tab: pasteButton
                onTextChanged: {
                    const kept = field.form.limited(text, field.maxLength)
                    if (kept !== text) {
                        const position = Math.min(cursorPosition, kept.length)
                        text = kept
                        cursorPosition = position
                        return
                    }
                    field.form.setText(field.index, text)
                }
            }
        }
        Row {
            anchors.bottom: parent.bottom
            x: 15
            height: 30
            Tappable {
                id: pasteButton
                objectName: "paste"
                width: pasteText.implicitWidth
                height: parent.height
                name: "粘贴"
                frameRadius: 2
                Text { id: pasteText; anchors.verticalCenter: parent.verticalCenter; text: "粘贴"; color: "#878787"; font.pixelSize: 13 }
                onActivated: input.text = field.form.paste(field.index)
            }
            Text { anchors.verticalCenter: parent.verticalCenter; text: " | "; color: "#878787"; font.pixelSize: 13 }
            Tappable {
                objectName: "clear"
                width: clearText.implicitWidth
                height: parent.height
                name: "清空"
                frameRadius: 2
                Text { id: clearText; anchors.verticalCenter: parent.verticalCenter; text: "清空"; color: "#878787"; font.pixelSize: 13 }
                onActivated: {
                    field.form.clear(field.index)
                    input.text = ""
                }
            }
        }
        Text {
            objectName: "counter"
            anchors.right: parent.right
            anchors.rightMargin: 15
            anchors.bottom: parent.bottom
            height: 30
            verticalAlignment: Text.AlignVCenter
            text: input.length + "/" + field.maxLength
            color: "#878787"
            font.pixelSize: 13
        }
    }
}
