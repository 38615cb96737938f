import QtQuick
import QtQuick.Controls
import Qirvo.App

// The window of a preview walk: `initialPage` first, pages pushed and popped as Navigator asks,
// toasts on top, and step(index) every `stepInterval` ms, counting from 0.
ApplicationWindow {
    id: window
    property alias initialPage: pages.initialItem
    property alias stack: pages
    property int stepInterval: 2000
    signal step(int index)

    // The item with this object name on the page on top, or null.
    function item(name) { return shooter.find(pages.currentItem, name) }

    width: 1200
    height: 800
    color: AppGlobals.pageBackground

    StackView {
        id: pages
        anchors.fill: parent
    }
    Connections {
        target: Navigator
        function onPushRequested(page, properties) { pages.push(page, properties, StackView.Immediate) }
        function onPopRequested() { pages.pop(StackView.Immediate) }
        function onPopAllRequested() { pages.pop(null, StackView.Immediate) }
    }
    ToastOverlay {}
    Timer {
        property int next: 0
        interval: window.stepInterval
        repeat: true
        running: true
        onTriggered: window.step(next++)
    }
}
