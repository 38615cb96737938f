import QtQuick
import QtQuick.Controls
import Qirvo.App
import Qirvo.Home

// The form of one writing template; "生成" opens the article page with what was filled in.
Rectangle {
    id: page
    required property string layoutId
    readonly property alias form: form

    color: AppGlobals.pageBackground
    focus: true

    TemplateForm {
        id: form
        layoutId: page.layoutId
        onGenerateRequested: (request) => Navigator.openGuardedPage(Qt.resolvedUrl("GeneratedArticlePage.qml"),
                                                                     { request: request })
    }
    Component.onCompleted: {
        form.load()
        forceActiveFocus()
    }

    function back() {
        form.closeOptions()
        Navigator.closePage()
    }

    Keys.onEscapePressed: {
        if (AppModel.showFormOptions)
            form.closeOptions()
        else
            page.back()
    }

    TopBar {
        id: topBar
        anchors.top: parent.top
        width: parent.width
        title: form.title
        actionText: "生成"
        actionCompact: true
        leading: Component {
            Tappable {
                objectName: "back"
                width: 24
                height: 24
                name: "返回"
                frameRadius: 4
                Image {
                    anchors.centerIn: parent
                    width: 15
                    height: 20
                    source: "qrc:/assets/home/home_nav_back.png"
                }
                onActivated: page.back()
            }
        }
        onLeadingTapped: page.back()
        onActionTapped: form.generate()
    }

    // The header action, reachable by Tab; it lies over the bar's own button.
    Tappable {
        objectName: "generate"
        anchors.right: topBar.right
        anchors.rightMargin: topBar.rightInset
        y: topBar.height - 11 - 20 - height / 2
        width: 105
        height: 33
        frameRadius: 6
        name: "生成"
        onActivated: form.generate()
    }

    ListView {
        id: fieldList
        objectName: "fields"
        anchors.top: topBar.bottom
        width: parent.width
        height: page.height - 51 - AppGlobals.statusBarHeight() - 10
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: form.fields
        ScrollBar.vertical: ScrollBar {}
        delegate: Loader {
            id: fieldLoader
            required property var modelData
            required property int index
            width: ListView.view.width
            readonly property string kind: HomeFormat.textOf(modelData, "form_type")
            sourceComponent: kind === "text" ? textField : kind === "select" ? choiceField : null
            Component {
                id: textField
                TemplateTextField {
                    form: page.form
                    index: fieldLoader.index
                    spec: fieldLoader.modelData
                }
            }
            Component {
                id: choiceField
                TemplateChoiceField {
                    form: page.form
                    index: fieldLoader.index
                    spec: fieldLoader.modelData
                }
            }
        }
    }

    FormOptionsOverlay {
        objectName: "optionsOverlay"
        anchors.fill: parent
        form: page.form
        topInset: AppGlobals.statusBarHeight()
        scrollOffset: fieldList.contentY - fieldList.originY
    }
}
