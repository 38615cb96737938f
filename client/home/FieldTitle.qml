import QtQuick

// The title row of a template field: a small bar and the field's title.
Item {
    id: row
    property string title
    height: 40
    Image {
        id: bar
        x: 20
        anchors.verticalCenter: parent.verticalCenter
        width: 4
        height: 16
        source: "qrc:/assets/explain/explain_title_icon.png"
    }
    Text {
        anchors.left: bar.right
        anchors.leftMargin: 10
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        elide: Text.ElideRight
        text: row.title
        color: "#E18E8E"
        font.pixelSize: 15
        font.weight: Font.DemiBold
    }
}
