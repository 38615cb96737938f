import QtQuick
import QtQuick.Controls
import Qirvo.Create
import Qirvo.Refine

// "确认面部修复": the example of a repaired face, then "取消" or "确认". Once the service takes
// the repair the dialog closes and done() opens the frame's candidates.
//
//     FaceRepairDialog { id: repair; onDone: candidates.openFor(shot.frameId) }
//     repair.openFor(shot.frameId)
RefineDialog {
    id: dialog

    // The RepairKind: "repaintFace" from the shot page.
    property string kind: "repaintFace"
    property string detailId
    signal done()

    function openFor(id) {
        detailId = id
        open()
    }

    cardWidth: 300
    cardHeight: 377

    FaceRepair {
        id: repair
        detailId: dialog.detailId
        kind: dialog.kind
        onAccepted: {
            dialog.close()
            dialog.done()
        }
    }

    contentItem: FocusScope {
        focus: true
        Accessible.role: Accessible.Dialog
        Accessible.name: title.text
        Keys.onReturnPressed: repair.startRepair()
        Keys.onEnterPressed: repair.startRepair()

        // The picture's top corners follow the card's; its bottom edge stays square.
        Item {
            id: example
            width: 300
            height: 217
            clip: true
            RoundedImage {
                width: 300
                height: 217 + 8
                radius: 8
                fill: "#252525"
                source: "qrc:/assets/pics/pic_example.png"
            }
            Accessible.role: Accessible.Graphic
            Accessible.name: "面部修复示例"
        }
        Text {
            id: title
            anchors.top: example.bottom
            anchors.topMargin: 10
            anchors.horizontalCenter: parent.horizontalCenter
            text: "确认" + repair.kindName
            color: "#9AB7FF"
            font.pixelSize: 15
            font.weight: Font.DemiBold
        }
        Rectangle {
            id: rule
            anchors.top: title.bottom
            anchors.topMargin: 10
            width: 300
            height: 1
            color: Qt.rgba(1, 1, 1, 0.13)
        }
        Item {
            anchors.top: rule.bottom
            anchors.topMargin: 10 + 20
            anchors.horizontalCenter: parent.horizontalCenter
            width: 269
            height: 40
            Row {
                anchors.centerIn: parent
                spacing: 20
                ChoiceButton {
                    id: cancelButton
                    objectName: "cancelButton"
                    text: "取消"
                    onClicked: dialog.close()
                    KeyNavigation.tab: confirmButton
                }
                ChoiceButton {
                    id: confirmButton
                    objectName: "confirmButton"
                    text: "确认"
                    primary: true
                    focus: true
                    enabled: !repair.busy
                    onClicked: repair.startRepair()
                    KeyNavigation.tab: cancelButton
                }
            }
        }
    }
}
