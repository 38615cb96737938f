import QtQuick
import QtQuick.Controls
import Qirvo.App
import Qirvo.Account

// The desktop sign-in: agree to the terms, then scan a QR code with WeChat.
Rectangle {
    id: panel
    color: "white"
    radius: 10
    border.width: 1
    border.color: "white"

    readonly property alias controller: signIn
    signal closeRequested()

    QrSignIn {
        id: signIn
        onAgreementRequired: agreementPrompt.open()
        onQrDialogRequested: qrDialog.open()
        onQrDialogCloseRequested: qrDialog.close()
        onSignedIn: panel.closeRequested()
    }

    // Header: logo, two lines, close control.
    Row {
        id: header
        x: 21
        y: 20
        spacing: 10
        Image {
            source: "qrc:/assets/login/app_logo.png"
            width: 45; height: 45
            sourceSize: Qt.size(90, 90)
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            Text { text: "登录体验视频快速生成"; font.pixelSize: 17; font.weight: Font.Bold; color: "#222222" }
            Text { text: "请任意选择一种登录方式"; font.pixelSize: 14; font.weight: Font.Medium; color: "#555555" }
        }
    }
    Image {
        id: closeControl
        anchors.right: parent.right
        anchors.rightMargin: 15
        y: 20
        source: "qrc:/assets/login/login_cancel.png"
        width: 15; height: 15
        sourceSize: Qt.size(30, 30)
        MouseArea {
            anchors.fill: parent
            anchors.margins: -10
            cursorShape: Qt.PointingHandCursor
            onClicked: panel.closeRequested()
        }
    }

    // The sign-in options; on the desktop, WeChat alone.
    Item {
        id: options
        anchors.top: header.bottom
        anchors.topMargin: 29
        anchors.horizontalCenter: parent.horizontalCenter
        width: 50; height: 50
        Image {
            anchors.fill: parent
            source: "qrc:/assets/login/login_wechat.png"
            sourceSize: Qt.size(100, 100)
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: signIn.signInWithWechat()
        }
    }

    Rectangle {
        id: rule
        anchors.top: options.bottom
        anchors.topMargin: 33
        width: parent.width
        height: 0.5
        color: "#EEEEEE"
    }

    // The agreement row.
    Row {
        anchors.top: rule.bottom
        anchors.topMargin: 21
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 10
        Image {
            anchors.verticalCenter: parent.verticalCenter
            source: signIn.agreed ? "qrc:/assets/login/login_checkbox_select.png"
                                  : "qrc:/assets/login/login_checkbox_normal.png"
            width: 14; height: 14
            sourceSize: Qt.size(28, 28)
            MouseArea {
                anchors.fill: parent
                anchors.margins: -10
                cursorShape: Qt.PointingHandCursor
                onClicked: signIn.agreed = !signIn.agreed
            }
        }
        AgreementText {
            anchors.verticalCenter: parent.verticalCenter
            strongTitles: true
        }
    }

    AgreementPrompt {
        id: agreementPrompt
        message: "请同意下方服务条款和隐私协议\n           才可以继续登录。"
        onAgreed: signIn.agreed = true
    }

    // The QR code; closing it keeps the polling, closing the panel stops it.
    Popup {
        id: qrDialog
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: 488
        height: 576
        modal: true
        focus: true // for Esc
        padding: 0
        closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
        background: Rectangle { color: "#252525"; radius: 10 }

        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            topPadding: 30
            spacing: 40
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "请用微信「扫一扫」功能扫码登录"
                color: "white"
                font.pixelSize: 23
                font.weight: Font.Medium
            }
            Image {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 353; height: 353
                source: signIn.qrImageUrl
                asynchronous: true
                cache: false
                fillMode: Image.PreserveAspectFit
                smooth: false
            }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: qrDialog.close()
        }
    }
}
