#pragma once

#include <QRegularExpression>
#include <QTest>

// Makes a QML warning fail the test that caused it: a picture that does not open, a binding
// loop, a script error, a value a property refuses. Call it from init() (and from
// initTestCase() where that builds screens) of every test that builds QML.
inline void failOnQmlWarnings()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral(
        R"(\.qml:\d+|qrc:/|Cannot open|Binding loop|TypeError|ReferenceError|Unable to assign|is not defined)")));
}
