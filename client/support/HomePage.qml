import QtQuick
import QtQuick.Controls
import Qirvo.App

// The creation tab: the title bar over a list of sections. The sections come from the main
// frame, which knows the feature folders (this folder does not).
Rectangle {
    id: home
    // Each a Component, drawn in this order, as wide as the list.
    property list<Component> sections

    color: AppGlobals.pageBackground

    TopBar {
        id: topBar
        anchors.top: parent.top
        width: parent.width
        title: "Qirv"
    }

    ListView {
        id: list
        anchors.top: topBar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
        spacing: 20
        header: Item { width: 1; height: 10 }
        model: home.sections.length
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        delegate: Loader {
            required property int index
            width: list.width
            sourceComponent: home.sections[index]
        }
    }
}
