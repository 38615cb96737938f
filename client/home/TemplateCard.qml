import QtQuick
import Qirvo.App
import Qirvo.Home

// One writing template: icon, title and description; a tap opens its form.
Tappable {
    id: card
    required property var layout
    // The template's id as decimal text, read in C++: never a JavaScript number.
    property string layoutId

    name: HomeFormat.textOf(layout, "layout_title")
    width: 510
    height: 53

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: card.pressed ? "#3D3D3D" : "#333333"
    }
    CoverImage {
        id: icon
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        width: 30
        height: 30
        radius: 0
        ground: "#333333"
        url: HomeFormat.textOf(card.layout, "layout_icon")
    }
    Item {
        anchors.left: icon.right
        anchors.leftMargin: 13
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.top: parent.top
        anchors.topMargin: 10
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        Text {
            anchors.top: parent.top
            width: parent.width
            text: card.name
            elide: Text.ElideRight
            color: Qt.rgba(1, 1, 1, 0.72)
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
        Text {
            anchors.bottom: parent.bottom
            width: parent.width
            text: HomeFormat.textOf(card.layout, "layout_description")
            elide: Text.ElideRight
            color: Qt.rgba(1, 1, 1, 0.39)
            font.pixelSize: 10
        }
    }
    Accessible.description: HomeFormat.textOf(layout, "layout_description")
    onActivated: Navigator.openGuardedPage(Qt.resolvedUrl("TemplateFormPage.qml"), { layoutId: card.layoutId })
}
