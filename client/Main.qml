import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Qirvo.App
import Qirvo.Account

ApplicationWindow {
    id: window
    title: "Qirvo"
    visible: false
    width: 1200
    height: 800
    minimumWidth: 990
    minimumHeight: 680
    color: "transparent"

    Material.theme: Material.Light
    Material.primary: "#2196F3"
    Material.accent: "#2196F3"

    Rectangle {
        anchors.fill: parent
        color: AppGlobals.pageBackground
    }

    StackView {
        id: stack
        anchors.fill: parent
        initialItem: MainFrame {}
    }

    Connections {
        target: Navigator
        function onPushRequested(page, properties) { stack.push(page, properties) }
        function onPopRequested() { if (stack.depth > 1) stack.pop() }
        function onPopAllRequested() { stack.pop(null) }
        function onSignInRequested() { signInSheet.open() }
        function onPhoneBindingRequested() { phoneBindingSheet.open() }
    }

    SignInSheet { id: signInSheet }
    PhoneBindingSheet { id: phoneBindingSheet }

    // Above the page stack and every popup or sheet.
    ToastOverlay { parent: Overlay.overlay }
}
