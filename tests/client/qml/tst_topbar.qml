import QtQuick
import QtTest
import Qirvo.App

Item {
    id: root
    width: 600
    height: 120

    TestCase {
        id: testCase
        name: "TopBar"
        when: windowShown

        // A QML warning (a missing picture, a broken binding, a script error) fails the test.
        function init() {
            failOnWarning(/\.qml:\d+|qrc:\/|Cannot open|Binding loop|TypeError|ReferenceError|Unable to assign|is not defined/)
        }

        Component {
            id: barComponent
            TopBar { width: 600; title: "标题" }
        }

        SignalSpy { id: actionSpy; signalName: "actionTapped" }
        SignalSpy { id: leadingSpy; signalName: "leadingTapped" }

        function makeBar(properties) {
            const bar = createTemporaryObject(barComponent, root, properties)
            actionSpy.clear()
            leadingSpy.clear()
            actionSpy.target = bar
            leadingSpy.target = bar
            return bar
        }

        function test_heightIsRowPlusBottomMargin() {
            const bar = makeBar({})
            compare(bar.height, 51)
        }

        function test_tapsReachTheRightBoxWhateverTheButton_data() {
            return [
                { tag: "no caption: no button", text: "", enabled: true, visible: false },
                { tag: "disabled button", text: "生成", enabled: false, visible: true },
                { tag: "enabled button", text: "下一步", enabled: true, visible: true }
            ]
        }

        function test_tapsReachTheRightBoxWhateverTheButton(data) {
            const bar = makeBar({ actionText: data.text, actionEnabled: data.enabled })
            compare(findChild(bar, "actionButton").visible, data.visible)
            // The far left of the 120-wide right box, away from where a button would be.
            mouseClick(bar, bar.width - 20 - 115, bar.height - 11 - 20)
            compare(actionSpy.count, 1)
            mouseClick(bar, 20 + 60, bar.height - 11 - 20)
            compare(leadingSpy.count, 1)
            compare(actionSpy.count, 1)
        }

        function test_buttonColours_data() {
            return [
                { tag: "assemble style", text: "合成视频", style: TopBar.Assemble, enabled: true, start: "#1581ff", end: "#47bdff", caption: "#ffffff" },
                { tag: "standard style", text: "下一步", style: TopBar.Standard, enabled: true, start: "#f7bc3a", end: "#ff3f5b", caption: "#ffffff" },
                { tag: "the caption does not choose the style", text: "合成视频", style: TopBar.Standard, enabled: true, start: "#f7bc3a", end: "#ff3f5b", caption: "#ffffff" },
                { tag: "disabled", text: "合成视频", style: TopBar.Assemble, enabled: false, start: "#545454", end: "#545454", caption: "#888888" }
            ]
        }

        function test_buttonColours(data) {
            const bar = makeBar({ actionText: data.text, actionEnabled: data.enabled, actionStyle: data.style })
            compare(String(findChild(bar, "gradientStart").color), data.start)
            compare(String(findChild(bar, "gradientEnd").color), data.end)
            compare(String(findChild(bar, "actionCaption").color), data.caption)
            const button = findChild(bar, "actionButton")
            compare(button.width, 105)
            compare(button.height, 33)
        }
    }
}
