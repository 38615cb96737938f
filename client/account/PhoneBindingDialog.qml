import QtQuick
import QtQuick.Controls
import Qirvo.App
import Qirvo.Account

// Bind a mainland mobile number with an SMS code. On the desktop the phone layout's design
// sizes are used as they are, centred in the sheet.
Item {
    id: dialog
    signal closeRequested()

    readonly property bool desktop: AppGlobals.isDesktop()
    function w(n) { return desktop ? n : Scaling.scaleW(n) }
    function h(n) { return desktop ? n : Scaling.scaleH(n) }
    function r(n) { return desktop ? n : Scaling.scaleR(n) }

    implicitHeight: content.implicitHeight + h(15) + h(35) + AppGlobals.bottomInset()

    PhoneBinding {
        id: binding
        onConsentRequired: consentDialog.open()
        onBound: dialog.closeRequested()
    }

    Column {
        id: content
        y: dialog.h(15)
        width: dialog.w(345)
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 0

        // Header: space, title, close control.
        Item {
            width: parent.width
            height: dialog.w(35)
            Text {
                anchors.centerIn: parent
                text: "为了您的账户安全，请绑定手机号"
                color: "#222222"
                font.pixelSize: dialog.desktop ? 16 : Scaling.scaleSp(16)
                font.weight: Font.Medium
            }
            Item {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: dialog.w(26); height: width
                Rectangle {
                    anchors.fill: parent
                    radius: width / 2
                    color: "#14000000"
                    visible: closeMouse.pressed
                }
                Image {
                    anchors.centerIn: parent
                    source: "qrc:/assets/login/login_cancel.png"
                    width: dialog.w(14); height: width
                    sourceSize: Qt.size(28, 28)
                }
                MouseArea {
                    id: closeMouse
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: dialog.closeRequested()
                }
            }
        }

        Item { width: 1; height: dialog.w(10) }

        InputBox {
            width: parent.width
            field.placeholderText: "请输入手机号码"
            field.font.pixelSize: dialog.desktop ? 16 : Scaling.scaleSp(16)
            field.validator: RegularExpressionValidator { regularExpression: /\d*/ }
            field.text: binding.phoneText
            field.onTextEdited: binding.phoneText = field.text
            field.focus: true
        }

        Item { width: 1; height: dialog.w(15) }

        InputBox {
            id: codeBox
            width: parent.width
            field.placeholderText: "短信验证码"
            field.font.pixelSize: dialog.desktop ? 17 : Scaling.scaleSp(17)
            field.maximumLength: 5
            field.validator: RegularExpressionValidator { regularExpression: /\d{0,5}/ }
            field.text: binding.codeText
            field.onTextEdited: binding.codeText = field.text
            field.anchors.rightMargin: sendControl.width + dialog.w(10)

            Item {
                id: sendControl
                anchors.right: parent.right
                anchors.rightMargin: dialog.w(10)
                anchors.verticalCenter: parent.verticalCenter
                height: parent.height
                width: Math.max(dialog.w(80), sendText.implicitWidth)
                Text {
                    id: sendText
                    anchors.centerIn: parent
                    text: binding.sendLabel
                    color: "#FF8C8C"
                    font.pixelSize: 14
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: binding.sendCode()
                }
            }
        }

        Item { width: 1; height: dialog.w(15) }

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 343; height: 50
            radius: dialog.r(25)
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: "#FF6B00" }
                GradientStop { position: 1; color: "#F20000" }
            }
            opacity: bindMouse.pressed ? 0.85 : 1
            Text {
                anchors.centerIn: parent
                text: "绑定"
                color: "white"
                font.pixelSize: dialog.desktop ? 16 : Scaling.scaleSp(16)
                font.weight: Font.Bold
            }
            MouseArea {
                id: bindMouse
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: binding.bind()
            }
        }

        Item { width: 1; height: dialog.w(15) }
        Rectangle { width: dialog.w(345); height: 1; color: "#EEEEEE" }
        Item { width: 1; height: dialog.w(15) }

        // Consent line.
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 6
            CheckBox {
                id: consent
                anchors.verticalCenter: parent.verticalCenter
                checked: binding.agreed
                onToggled: binding.agreed = checked
                padding: 0
                implicitHeight: 16
                implicitWidth: 16
                indicator: Rectangle {
                    implicitWidth: 16; implicitHeight: 16
                    radius: 3
                    border.width: consent.checked ? 0 : 1
                    border.color: "#BBBBBB"
                    color: consent.checked ? "#FF3F5B" : "white"
                    Text {
                        anchors.centerIn: parent
                        visible: consent.checked
                        text: "✓"
                        color: "white"
                        font.pixelSize: 12
                        font.bold: true
                    }
                }
            }
            AgreementText {
                anchors.verticalCenter: parent.verticalCenter
                font.pixelSize: dialog.desktop ? 13 : Scaling.scaleSp(13)
            }
        }
    }

    // Consent dialog: only its buttons close it.
    Popup {
        id: consentDialog
        parent: Overlay.overlay
        x: (parent.width - width) / 2
        y: dialog.h(175)
        width: dialog.w(290)
        modal: true
        closePolicy: Popup.NoAutoClose
        padding: 0
        background: Rectangle { color: "white"; radius: dialog.r(10) }

        contentItem: Column {
            topPadding: dialog.w(20)
            bottomPadding: dialog.w(20)
            leftPadding: dialog.w(30)
            rightPadding: dialog.w(30)
            spacing: dialog.w(15)
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "提示"
                color: "#222222"
                font.pixelSize: dialog.desktop ? 20 : Scaling.scaleSp(20)
                font.weight: Font.DemiBold
            }
            Text {
                width: consentDialog.width - dialog.w(60)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "请阅读并同意下方服务条款和隐私协议才可以继续绑定。"
                color: "black"
                font.pixelSize: dialog.desktop ? 14 : Scaling.scaleSp(14)
            }
            Item {
                width: consentDialog.width - dialog.w(60)
                height: dialog.w(46)
                GradientButton {
                    anchors.left: parent.left
                    width: dialog.w(95); height: dialog.w(46)
                    radius: dialog.r(8)
                    fontSize: dialog.desktop ? 18 : Scaling.scaleSp(18)
                    text: "同意"
                    onClicked: {
                        binding.agreed = true
                        consentDialog.close()
                    }
                }
                GradientButton {
                    anchors.right: parent.right
                    width: dialog.w(95); height: dialog.w(46)
                    radius: dialog.r(8)
                    fontSize: dialog.desktop ? 18 : Scaling.scaleSp(18)
                    text: "不同意"
                    onClicked: consentDialog.close()
                }
            }
        }
    }
}
