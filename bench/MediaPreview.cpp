// Opens one of the video pages for an address in a window of its own, without the rest of the
// app or a session: for looking at the pages and their controls.
//
//     qirvo-media-preview (player|simple) URL

#include "MpvLibrary.h"
#include "MpvPlayer.h"
#include "VideoPreview.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(Qirvo_AppPlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_MediaPlugin)

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3 || (args[1] != u"player" && args[1] != u"simple")) {
        std::fprintf(stderr, "usage: qirvo-media-preview (player|simple) URL\n");
        return 2;
    }
    if (!MpvLibrary::load()) {
        std::fprintf(stderr, "libmpv: %s\n", qPrintable(MpvLibrary::errorString()));
        return 2;
    }
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.rootContext()->setContextProperty(
        "pageUrl", args[1] == u"player" ? VideoPreview::videoPlayerPage() : VideoPreview::simpleVideoPage());
    engine.rootContext()->setContextProperty("videoUrl", args[2]);
    engine.loadData(R"(
        import QtQuick
        import QtQuick.Controls
        import Qirvo.App
        ApplicationWindow {
            width: 1200; height: 800; title: "Qirvo media preview"
            color: AppGlobals.pageBackground
            StackView { id: stack; anchors.fill: parent }
            Component.onCompleted: stack.push(pageUrl, { url: videoUrl })
            Connections { target: Navigator; function onPopRequested() { Qt.quit() } }
            ToastOverlay {}
        }
    )");
    if (engine.rootObjects().isEmpty())
        return 1;
    // Shown the way the app shows its window.
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    MpvPlayer::prepareWindow(window);
    window->show();
    return app.exec();
}
