import QtQuick

// One switch of the assembly options: a round mark and its caption.
Item {
    id: mark
    property string text
    property bool checked
    signal tapped()

    implicitWidth: row.implicitWidth
    implicitHeight: 36

    Row {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        Image {
            anchors.verticalCenter: parent.verticalCenter
            width: 20
            height: 20
            sourceSize: Qt.size(40, 40)
            source: mark.checked ? "qrc:/assets/home/home_zimu_circle_select.png"
                                 : "qrc:/assets/home/home_zimu_circle_normal.png"
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: mark.text
            color: "#C2C2C2"
            font.pixelSize: 12
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: mark.tapped()
    }
    Accessible.role: Accessible.CheckBox
    Accessible.name: text
    Accessible.checked: checked
}
