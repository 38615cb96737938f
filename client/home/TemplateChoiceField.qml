import QtQuick
import Qirvo.App
import Qirvo.Home

// A choice field of a template: title, and a box with the current choice; a tap opens the
// choices over the page (or closes them).
Item {
    id: field
    required property TemplateForm form
    required property int index
    required property var spec
    readonly property string title: HomeFormat.textOf(spec, "form_title")
    readonly property string selected: form.selections[index] !== undefined ? form.selections[index] : ""

    height: 92

    FieldTitle {
        width: parent.width
        title: field.title
    }
    Tappable {
        id: box
        objectName: "choiceBox"
        y: 40
        x: 20
        width: parent.width - 40
        height: 42
        name: field.title + "：" + field.selected
        onActivated: field.form.toggleOptions(field.index)

        Rectangle {
            anchors.fill: parent
            radius: 8
            color: "#363636"
        }
        Text {
            x: 15
            anchors.verticalCenter: parent.verticalCenter
            text: field.title
            color: "white"
            font.pixelSize: 13
            font.weight: Font.Medium
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 0
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            Text {
                objectName: "selected"
                anchors.verticalCenter: parent.verticalCenter
                text: field.selected
                color: Qt.rgba(1, 1, 1, 0.55)
                font.pixelSize: 13
                font.weight: Font.Medium
            }
            Image {
                anchors.verticalCenter: parent.verticalCenter
                width: 14
                height: 13
                source: AppModel.showFormOptions ? "qrc:/assets/home/video_size_arrow_down.png"
                                                 : "qrc:/assets/produce/produce_promotion_right.png"
            }
            Item { width: 0; height: 1 }
        }
    }
}
