/*
 * reportStartupFailure always writes the text to standard error between two rules of 80 dashes and
 * flushes it. Then, on Windows, it shows a message box. Elsewhere it opens
 * showStartupFailureWindow, but only when the application object is a QGuiApplication and the
 * platform is neither offscreen nor minimal. The window is built from inline QML with its own
 * engine and gets the text as its required property. It is shown under a local event loop that
 * quits once the window is no longer visible, so both functions return only after the user has
 * dismissed it.
 */
#include "StartupFailure.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <cstdio>
#include <memory>

#if defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace {

// Plain Qt Quick with the Basic controls: nothing here may depend on what failed to load.
const char windowQml[] = R"(
import QtQuick
import QtQuick.Controls.Basic
Window {
    id: window
    required property string explanation
    title: Qt.application.displayName || "Qirvo"
    width: 560
    height: Math.min(Math.max(column.implicitHeight + 48, 200), 600)
    minimumWidth: 360
    minimumHeight: 180
    color: "#252525"
    Column {
        id: column
        anchors.fill: parent
        anchors.margins: 24
        spacing: 20
        TextEdit {
            objectName: "explanation"
            width: parent.width
            text: window.explanation
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            color: "white"
            selectionColor: "#FF575F"
            font.pixelSize: 14
        }
        Button {
            objectName: "quitButton"
            anchors.right: parent.right
            text: "退出"
            onClicked: window.close()
        }
    }
    Shortcut { sequences: [StandardKey.Cancel, "Return"]; onActivated: window.close() }
}
)";

} // namespace

void showStartupFailureWindow(const QString &text)
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(windowQml, QUrl(QStringLiteral("qrc:/Qirvo/StartupFailure.qml")));
    // explanation is a required property, so it must be given at creation; a plain create() would
    // fail.
    std::unique_ptr<QObject> object(
        component.createWithInitialProperties({{QStringLiteral("explanation"), text}}));
    // On a QML error, or a root that is not a window, the error goes to stderr and the function
    // returns at once.
    auto *window = qobject_cast<QQuickWindow *>(object.get());
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return;
    }
    QEventLoop loop;
    // Hiding covers every way of closing: "退出", Escape or Return, and the window manager's close.
    QObject::connect(window, &QQuickWindow::visibleChanged, &loop, [window, &loop] {
        if (!window->isVisible())
            loop.quit();
    });
    window->show();
    window->raise();
    window->requestActivate();
    loop.exec();
}

void reportStartupFailure(const QString &text)
{
    const QByteArray rule(80, '-');
    std::fprintf(stderr, "%s\n%s\n%s\n", rule.constData(), qPrintable(text), rule.constData());
    std::fflush(stderr);
#if defined(Q_OS_WIN)
    const QString title = QCoreApplication::applicationName();
    MessageBoxW(nullptr, reinterpret_cast<const wchar_t *>(text.utf16()),
        reinterpret_cast<const wchar_t *>(title.utf16()), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
#else
    // Nobody can see a window on these platforms: the error output has said it all.
    const QString platform = QGuiApplication::platformName();
    // The window needs a QGuiApplication; a bare QCoreApplication, or none at all, only gets the
    // error output.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())
        && platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
        showStartupFailureWindow(text);
#endif
}
