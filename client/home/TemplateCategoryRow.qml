import QtQuick
import Qirvo.App
import Qirvo.Home

// One category of writing templates: its name over a row of template cards.
Item {
    id: row
    required property var category
    // Its place in AppModel's template catalogue.
    property int categoryIndex
    readonly property var layouts: HomeFormat.records(category.layout)

    height: 110

    Text {
        id: name
        x: 26
        y: 10
        height: 21
        verticalAlignment: Text.AlignVCenter
        text: HomeFormat.textOf(row.category, "category_name")
        color: Qt.rgba(1, 1, 1, 0.72)
        font.pixelSize: 15
        font.bold: true
    }
    ListView {
        id: cards
        anchors.top: name.bottom
        anchors.topMargin: 10
        width: parent.width
        height: 53
        orientation: ListView.Horizontal
        leftMargin: 26
        rightMargin: 26
        spacing: 8
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        activeFocusOnTab: false
        model: row.layouts
        delegate: TemplateCard {
            required property var modelData
            layout: modelData
            layoutId: HomeFormat.templateIdAt(row.categoryIndex, index)
            onActiveFocusChanged: if (activeFocus) cards.positionViewAtIndex(index, ListView.Contain)
            required property int index
        }
    }
}
