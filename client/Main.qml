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

    // Pages opened from a sheet (the agreements) go above it, as the sheet stays open below.
    readonly property bool sheetOpen: signInSheet.opened || phoneBindingSheet.opened

    function pushPage(page, properties) {
        if (window.sheetOpen || sheetPages.opened) {
            sheetPages.open()
            sheetStack.push(page, properties)
        } else {
            stack.push(page, properties)
        }
    }

    Connections {
        target: Navigator
        function onPushRequested(page, properties) { window.pushPage(page, properties) }
        // The in-app web page belongs to a folder that the folders asking for it cannot name.
        function onWebPageRequested(title, url) {
            window.pushPage("qrc:/Qirvo/Support/WebPage.qml", { title: title, url: url })
        }
        function onPopRequested() {
            if (sheetPages.opened) {
                if (sheetStack.depth > 1)
                    sheetStack.pop()
                else
                    sheetPages.close()
            } else if (stack.depth > 1) {
                stack.pop()
            }
        }
        function onPopAllRequested() {
            sheetPages.close()
            stack.pop(null)
        }
        function onSignInRequested() { signInSheet.open() }
        function onPhoneBindingRequested() { phoneBindingSheet.open() }
    }

    SignInSheet { id: signInSheet }
    PhoneBindingSheet { id: phoneBindingSheet }

    Popup {
        id: sheetPages
        parent: Overlay.overlay
        width: window.width
        height: window.height
        modal: true
        dim: false
        padding: 0
        closePolicy: Popup.NoAutoClose
        background: null
        onClosed: sheetStack.clear()
        StackView {
            id: sheetStack
            anchors.fill: parent
        }
    }

    // Above the page stack and every popup or sheet.
    ToastOverlay { parent: Overlay.overlay }
}
