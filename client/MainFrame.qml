import QtQuick
import Qirvo.App

// The bottom of the page stack: the page of the selected tab above the 55-high tab bar.
// Only the shown page exists; switching tabs creates the other page anew.
Item {
    id: frame

    readonly property var tabs: [
        { label: "创作", icon: "qrc:/assets/icon/bar_make_normal.png", iconWidth: 24, iconHeight: 22,
          page: "qrc:/Qirvo/Home/HomePage.qml" },
        { label: "我的", icon: "qrc:/assets/icon/bar_people_icon.png", iconWidth: 24, iconHeight: 24,
          page: "qrc:/Qirvo/Works/MyPage.qml" }
    ]

    TabModel { id: tabModel }

    Loader {
        id: pageLoader
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: tabBar.top
        source: frame.tabs[tabModel.currentIndex].page
    }

    Rectangle {
        id: tabBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 55
        color: "#424242"

        Row {
            anchors.fill: parent
            anchors.leftMargin: Scaling.scaleW(16)
            anchors.rightMargin: Scaling.scaleW(16)

            Repeater {
                model: frame.tabs

                delegate: Item {
                    id: tabItem
                    required property var modelData
                    required property int index
                    readonly property bool selected: index === tabModel.currentIndex
                    width: parent.width / frame.tabs.length
                    height: parent.height

                    Column {
                        anchors.centerIn: parent
                        spacing: 3
                        Image {
                            anchors.horizontalCenter: parent.horizontalCenter
                            source: tabItem.modelData.icon
                            width: tabItem.modelData.iconWidth
                            height: tabItem.modelData.iconHeight
                            sourceSize: Qt.size(width * 2, height * 2)
                            opacity: tabItem.selected ? 1 : 0.55
                        }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: tabItem.modelData.label
                            font.pixelSize: 12
                            font.weight: tabItem.selected ? Font.DemiBold : Font.Normal
                            color: tabItem.selected ? "white" : "#9E9E9E"
                        }
                    }

                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: tabModel.tap(tabItem.index)
                    }
                }
            }
        }
    }
}
