import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Qirvo.App
import Qirvo.Create
import Qirvo.Home

// The creation tab: the entry into creation, the writing templates, the tutorials and the
// live streams, with the floating tip above them. What they show is loaded when the tab
// opens, and again after a sign-in, and lands in AppModel; each section fills in as its
// reply arrives.
Rectangle {
    id: home
    color: AppGlobals.pageBackground
    readonly property var categories: HomeFormat.records(AppModel.templateCatalogue)

    HomeScreen { id: screen }
    Component.onCompleted: screen.refreshHome()

    // What a visitor was refused before signing in is there to load once a sign-in completes,
    // which leaves the user on this tab.
    Connections {
        target: EventBuses.accountEvents
        function onDelivered(type) {
            if (type === EventBuses.signedIn)
                screen.refreshHome()
        }
    }

    TopBar {
        id: topBar
        anchors.top: parent.top
        width: parent.width
        title: "Qirv"
    }

    Flickable {
        id: list
        objectName: "homeList"
        anchors.top: topBar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        contentHeight: column.height + 20
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        // Keeps whatever Tab reaches in view.
        readonly property Item focused: home.Window.activeFocusItem
        onFocusedChanged: if (focused && isInside(focused)) reveal(focused)
        function isInside(item) {
            for (let p = item; p; p = p.parent)
                if (p === column)
                    return true
            return false
        }
        function reveal(item) {
            const top = item.mapToItem(column, 0, 0).y
            if (top < contentY)
                contentY = Math.max(0, top - 10)
            else if (top + item.height > contentY + height)
                contentY = Math.min(contentHeight - height, top + item.height - height + 10)
        }

        Column {
            id: column
            y: 10
            width: list.width

            CreationEntryCard {
                id: entry
                width: parent.width
                activeFocusOnTab: true
                Keys.onReturnPressed: entry.tap()
                Keys.onEnterPressed: entry.tap()
                Keys.onSpacePressed: entry.tap()
                onTap: Navigator.openGuardedPage("qrc:/Qirvo/Create/CreationPage.qml", { initialText: "" })
            }
            Item {
                objectName: "templateBlock"
                width: parent.width
                height: 110 * home.categories.length
                Column {
                    Repeater {
                        model: home.categories
                        delegate: TemplateCategoryRow {
                            required property var modelData
                            required property int index
                            width: list.width
                            category: modelData
                            categoryIndex: index
                        }
                    }
                }
            }
            TutorialSection {
                id: tutorials
                width: parent.width
            }
            LiveSection {
                id: live
                width: parent.width
                screen: screen
            }
        }
    }

    FloatingTip {
        objectName: "floatingTip"
        screen: screen
    }
}
