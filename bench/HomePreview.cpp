// Walks the creation tab against a running stand-in service and saves a picture of each state,
// for looking at them: signs in as a guest, shows the tab with every section, plays a tutorial,
// the tutorial list, taps a live card (the address it opens is printed, not opened), the tip
// page before and after saving the QR picture, a template form with its choices open, the
// article while it streams in and when done, and the creation screen it leads to.
//
//     qirvo-home-preview http://127.0.0.1:8821 OUTPUT_FOLDER

#include "ApiClient.h"
#include "ApiPaths.h"
#include "AppInfo.h"
#include "AppModel.h"
#include "CreationSelection.h"
#include "MpvLibrary.h"
#include "MpvPlayer.h"
#include "Navigator.h"
#include "PreferenceStore.h"
#include "SessionStore.h"
#include "StreamingClient.h"
#include "VideoPreview.h"

#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(Qirvo_AppPlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_MediaPlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_CreatePlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_WorksPlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_HomePlugin)

// Saves the window as OUTPUT/<name>.png; stands in for the browser.
class Shooter : public QObject
{
    Q_OBJECT
public:
    Shooter(QString folder, QObject *parent = nullptr)
        : QObject(parent)
        , m_folder(std::move(folder))
    { }
    QQuickWindow *window = nullptr;

    Q_INVOKABLE void shoot(const QString &name)
    {
        const QString path = m_folder + QLatin1Char('/') + name + QStringLiteral(".png");
        const bool saved = window && window->grabWindow().save(path);
        std::printf("%s %s\n", saved ? "saved" : "could not save", qPrintable(path));
        std::fflush(stdout);
    }
    Q_INVOKABLE void key(int key)
    {
        if (window)
            QTest::keyClick(window, Qt::Key(key));
    }

public slots:
    void openUrl(const QUrl &url)
    {
        std::printf("browser asked to open %s\n", qPrintable(url.toString()));
        std::fflush(stdout);
    }

private:
    QString m_folder;
};

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: qirvo-home-preview SERVICE_URL OUTPUT_FOLDER\n");
        return 2;
    }
    if (!MpvLibrary::load()) {
        std::fprintf(stderr, "qirvo-home-preview: %s\n", qPrintable(MpvLibrary::errorString()));
        return 2;
    }
    QDir().mkpath(args[2]);
    QTemporaryDir home;
    qputenv("TMPDIR", QFile::encodeName(home.path()));
    qputenv("QIRVO_PREFERENCES_FILE", QFile::encodeName(home.filePath(QStringLiteral("preferences.ini"))));
    PreferenceStore &preferences = *PreferenceStore::open();
    ApiPaths::instance().setHosts(args[1], args[1]);
    AppInfo::instance()->deviceId = QStringLiteral("home-preview");
    ApiClient api;
    StreamingClient streaming(&api);
    SessionStore session(&preferences, TokenVault(&preferences, TokenVault::Backend::PreferenceFileOnly),
        &api, AppModel::instance());
    session.applyHeaders();
    CreationSelection creationSelection(nullptr);
    Navigator::instance()->setSignedInCheck([&session] { return session.isSignedIn(); });
    VideoPreview videoPreview(nullptr);

    Shooter shooter(args[2]);
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &shooter, "openUrl");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &shooter, "openUrl");
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.rootContext()->setContextProperty(QStringLiteral("shooter"), &shooter);

    session.guestSignIn(
        [&](const QVariantMap &) {
            engine.loadData(R"(
                import QtQuick
                import QtQuick.Controls
                import Qirvo.App
                import Qirvo.Home
                import Qirvo.Media
                ApplicationWindow {
                    id: window
                    width: 1200; height: 800; visible: false; title: "Qirvo home preview"
                    color: AppGlobals.pageBackground
                    StackView {
                        id: stack
                        anchors.fill: parent
                        initialItem: Item {
                            HomePage { anchors.fill: parent; anchors.bottomMargin: 55 }
                            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 55; color: "#424242" }
                        }
                    }
                    Connections {
                        target: Navigator
                        function onPushRequested(page, properties) { stack.push(page, properties, StackView.Immediate) }
                        function onPopRequested() { stack.pop(StackView.Immediate) }
                    }
                    ToastOverlay {}
                    function find(item, name) {
                        if (!item) return null
                        if (item.objectName === name) return item
                        for (let i = 0; i < item.children.length; ++i) {
                            const found = find(item.children[i], name)
                            if (found) return found
                        }
                        return null
                    }
                    function tap(name) {
                        const item = window.find(stack.currentItem, name)
                        if (item) item.activated(); else console.warn("no " + name)
                    }
                    property int step: 0
                    Timer {
                        interval: 2500; repeat: true; running: true
                        onTriggered: {
                            switch (window.step++) {
                            case 0: break
                            case 1: shooter.shoot("01-home"); break
                            case 2: VideoPreview.open(AppModel.courseVideos[0].video_url); break
                            case 3: shooter.shoot("02-tutorial-playing"); Navigator.closePage(); break
                            case 4: window.tap("moreTutorials"); break
                            case 5: shooter.shoot("03-tutorial-list"); Navigator.closePage(); break
                            case 6: {
                                const cards = window.find(stack.currentItem, "liveCards")
                                cards.itemAtIndex(1).activated()
                                break
                            }
                            case 7: shooter.shoot("04-live-booked"); window.tap("floatingTip"); break
                            case 8: shooter.shoot("05-tip-page"); window.tap("saveButton"); break
                            case 9: shooter.shoot("06-tip-saved"); Navigator.closePage(); break
                            case 10: Navigator.openGuardedPage("qrc:/Qirvo/Home/TemplateFormPage.qml",
                                                               { layout: AppModel.templateCatalogue[0].layout[0] }); break
                            case 11: {
                                const fields = window.find(stack.currentItem, "fields")
                                fields.itemAtIndex(0).item.input.forceActiveFocus()
                                fields.itemAtIndex(0).item.input.insert(0, "落魄书生在破庙里捡到一枚会说话的玉佩")
                                fields.itemAtIndex(1).item.form.toggleOptions(1)
                                break
                            }
                            case 12: shooter.shoot("07-form-choices"); shooter.key(Qt.Key_Down); shooter.key(Qt.Key_Down); shooter.key(Qt.Key_Return); break
                            case 13: shooter.shoot("08-form-filled"); window.tap("generate"); break
                            case 14: shooter.shoot("09-article-streaming"); break
                            case 15: case 16: case 17: break
                            case 18: shooter.shoot("10-article-done"); window.tap("copy"); break
                            case 19: shooter.shoot("11-copied"); window.tap("makeVideo"); break
                            case 20: shooter.shoot("12-creation-page"); Qt.quit(); break
                            }
                        }
                    }
                }
            )");
            if (!engine.rootObjects().isEmpty()) {
                shooter.window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
                MpvPlayer::prepareWindow(shooter.window);
                shooter.window->show();
            }
        },
        [] {
            std::fprintf(stderr, "qirvo-home-preview: guest sign-in failed\n");
            QCoreApplication::exit(1);
        });
    return app.exec();
}

#include "HomePreview.moc"
