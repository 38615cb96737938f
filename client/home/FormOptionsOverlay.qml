import QtQuick
import QtQuick.Controls
import Qirvo.App
import Qirvo.Home

// The choices of the choice field that was tapped, in a box under it over a dimmed page; a
// tap outside closes them, Esc too.
Rectangle {
    id: overlay
    required property TemplateForm form
    // How far the field list has scrolled, and the window's top inset.
    property real scrollOffset: 0
    property real topInset: 0
    readonly property real boxTop: {
        AppModel.optionsSpec // the formula reads the open field and the form's fields
        overlay.form.fields
        return overlay.form.optionsTop(overlay.topInset, overlay.scrollOffset)
    }
    readonly property var options: overlay.form.optionsOf(AppModel.optionsSpec)

    color: Qt.rgba(0, 0, 0, 0.3)
    visible: AppModel.showFormOptions
    onVisibleChanged: if (visible) choices.forceActiveFocus()

    MouseArea {
        anchors.fill: parent
        onClicked: overlay.form.closeOptions()
    }
    Rectangle {
        objectName: "optionsBox"
        x: 20
        y: overlay.boxTop
        width: parent.width - 40
        height: overlay.form.optionsHeight(overlay.height, overlay.boxTop)
        color: "#363636"
        clip: true
        MouseArea { anchors.fill: parent } // taps between the choices stay inside

        ListView {
            id: choices
            objectName: "choices"
            anchors.fill: parent
            model: overlay.options
            boundsBehavior: Flickable.StopAtBounds
            keyNavigationEnabled: true
            highlightFollowsCurrentItem: true
            ScrollBar.vertical: ScrollBar {}
            Keys.onReturnPressed: if (currentIndex >= 0) overlay.form.choose(overlay.options[currentIndex])
            Keys.onEnterPressed: if (currentIndex >= 0) overlay.form.choose(overlay.options[currentIndex])
            Keys.onEscapePressed: overlay.form.closeOptions()
            Accessible.role: Accessible.List
            Accessible.name: HomeFormat.textOf(AppModel.optionsSpec, "form_title")
            delegate: Rectangle {
                id: choice
                required property string modelData
                required property int index
                width: ListView.view.width
                height: 30
                color: ListView.isCurrentItem && choices.activeFocus ? "#454545" : "transparent"
                Accessible.role: Accessible.ListItem
                Accessible.name: modelData
                Text {
                    anchors.fill: parent
                    anchors.leftMargin: 20
                    anchors.rightMargin: 20
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    text: choice.modelData
                    color: "white"
                    font.pixelSize: 13
                    font.weight: Font.Medium
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: overlay.form.choose(choice.modelData)
                }
            }
        }
    }
}
