import QtQuick
import QtTest
import Qirvo.App
import Qirvo.Support

Item {
    id: root
    width: 400
    height: 20

    LoadProgressBar {
        id: bar
        width: 400
    }

    TestCase {
        name: "LoadProgressBar"
        when: windowShown

        // A QML warning (a missing picture, a broken binding, a script error) fails the test.
        function init() {
            failOnWarning(/\.qml:\d+|qrc:\/|Cannot open|Binding loop|TypeError|ReferenceError|Unable to assign|is not defined/)
        }

        SignalSpy { id: pageSpy; target: EventBuses.pageEvents; signalName: "delivered" }
        SignalSpy { id: worksSpy; target: EventBuses.worksEvents; signalName: "delivered" }

        function filledWidth() {
            return bar.children[bar.children.length - 1].width
        }

        function test_followsProgressAndEmptiesWhenLoaded() {
            EventBuses.pageEvents.fire("WebLoadProgress", 0.25)
            tryCompare(bar, "progress", 0.25)
            compare(filledWidth(), 100)
            EventBuses.pageEvents.fire("WebLoadProgress", 1)
            tryCompare(bar, "progress", 1)
            compare(filledWidth(), 0) // a finished page shows an empty bar
            pageSpy.clear()
            worksSpy.clear()
            EventBuses.worksEvents.fire("WebLoadProgress", 0.5) // another bus: not heard
            EventBuses.pageEvents.fire("WorksChanged", 0.5)     // another type: not heard
            // Each was delivered to every listener, the bar's too.
            tryCompare(worksSpy, "count", 1)
            tryCompare(pageSpy, "count", 1)
            compare(bar.progress, 1)
        }
    }
}
