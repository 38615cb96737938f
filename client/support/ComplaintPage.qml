import QtQuick
import QtQuick.Controls
import Qirvo.App
import Qirvo.Support

// A complaint and a way to reach the user, sent to the operators; they answer outside the app.
Rectangle {
    id: page
    color: AppGlobals.pageBackground
    focus: true

    ComplaintForm {
        id: form
        onAccepted: Navigator.closePage()
    }

    // The complaint box takes the keys as soon as the page has them.
    onActiveFocusChanged: if (activeFocus) contentField.forceActiveFocus()
    Component.onCompleted: contentField.forceActiveFocus()

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape || event.key === Qt.Key_Back) {
            Navigator.closePage()
            event.accepted = true
        }
    }

    TopBar {
        id: topBar
        anchors.top: parent.top
        width: parent.width
        title: "投诉举报"
        leading: Component { CloseIcon {} }
        onLeadingTapped: Navigator.closePage()
    }

    component Label: Text {
        color: "white"
        font.pixelSize: 15
        font.weight: Font.DemiBold
    }

    Flickable {
        id: scroll
        anchors.top: topBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentHeight: column.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            x: 20
            width: scroll.width - 40

            Item { width: 1; height: 15 }
            Label { text: "投诉举报内容" }
            Item { width: 1; height: 15 }

            Rectangle {
                width: parent.width
                height: 175
                radius: 6
                color: "#363636"
                border.width: contentField.activeFocus ? 1 : 0
                border.color: "#FF7878"

                ScrollView {
                    id: contentScroll
                    anchors.fill: parent
                    anchors.topMargin: 6
                    anchors.bottomMargin: 6
                    clip: true

                    TextArea {
                        id: contentField
                        objectName: "contentField"
                        text: form.content
                        onTextChanged: form.content = text
                        wrapMode: TextEdit.Wrap
                        leftPadding: 12
                        rightPadding: 12
                        color: "white"
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        placeholderText: "请填写您的投诉举报内容，我们将在2-5个工作日处理，并给您回复。"
                        placeholderTextColor: Qt.rgba(1, 1, 1, 0.43)
                        background: null
                        selectByMouse: true
                        cursorDelegate: Rectangle {
                            width: 2
                            color: "#FF7878"
                            visible: contentField.activeFocus && contentField.cursorVisible
                        }
                        // Tab leaves the box instead of typing a tab; Enter is a new line.
                        KeyNavigation.priority: KeyNavigation.BeforeItem
                        KeyNavigation.tab: contactField
                        Accessible.name: "投诉举报内容"
                    }
                }
            }

            Item { width: 1; height: 30 }
            Label { text: "您的联系方式（微信或电话）" }
            Item { width: 1; height: 15 }

            Rectangle {
                width: parent.width
                height: 50
                radius: 6
                color: "#363636"
                border.width: contactField.activeFocus ? 1 : 0
                border.color: "#FF7878"

                TextField {
                    id: contactField
                    objectName: "contactField"
                    anchors.fill: parent
                    leftPadding: 12
                    rightPadding: 12
                    verticalAlignment: TextInput.AlignVCenter
                    text: form.contact
                    onTextChanged: form.contact = text
                    color: "white"
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    placeholderText: "请输入联系方式"
                    placeholderTextColor: "#979797"
                    background: null
                    selectByMouse: true
                    cursorDelegate: Rectangle {
                        width: 2
                        color: "#FF7878"
                        visible: contactField.activeFocus && contactField.cursorVisible
                    }
                    KeyNavigation.backtab: contentField
                    KeyNavigation.tab: submitButton
                    onAccepted: form.submit()
                    Accessible.name: "您的联系方式（微信或电话）"
                }
            }

            Item { width: 1; height: 50 }

            Rectangle {
                id: submitButton
                objectName: "submitButton"
                anchors.horizontalCenter: parent.horizontalCenter
                width: AppGlobals.isDesktop() ? 330 : Scaling.scaleW(330)
                height: 50
                radius: 8
                opacity: submitMouse.pressed ? 0.8 : 1
                border.width: activeFocus ? 2 : 0
                border.color: "white"
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: "#FF6A6A" }
                    GradientStop { position: 1; color: "#FF9457" }
                }
                activeFocusOnTab: true
                KeyNavigation.backtab: contactField
                KeyNavigation.tab: contentField
                Keys.onReturnPressed: form.submit()
                Keys.onEnterPressed: form.submit()
                Keys.onSpacePressed: form.submit()
                Accessible.role: Accessible.Button
                Accessible.name: "提交投诉"
                Accessible.onPressAction: form.submit()

                Text {
                    anchors.centerIn: parent
                    text: "提交投诉"
                    color: "white"
                    font.pixelSize: 16
                    font.weight: Font.Bold
                }
                MouseArea {
                    id: submitMouse
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: form.submit()
                }
            }

            Item { width: 1; height: 25 }

            Text {
                objectName: "notice"
                width: parent.width
                wrapMode: Text.Wrap
                color: "#888888"
                font.pixelSize: 12
                lineHeight: 1.3
                text: ["1.您可以通过提交表单发起投诉举报。",
                    "2.系统收到信息后将由平台工作人员在2-5个工作日内处理，并对您的个人信息予以必要性的保密。",
                    "3.工作人员对涉及重要事件的如BUG漏洞上报到公司高层领导，必要的上报到有关部门如国家互联网应急中心。",
                    "4.如有必要的，工作人员直接联系投诉举报的用户和被投诉举报者，解决问题。",
                    "5.最终的处理结果将通过用户所留联系方式反馈给用户。"].join("\n")
            }

            Item { width: 1; height: AppGlobals.isDesktop() ? 70 : Scaling.scaleW(70) }
        }
    }
}
