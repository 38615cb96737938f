// Walks the works screens against a running stand-in service and saves a picture of each page
// and dialog, for looking at them: signs in as a guest, opens "我的", a finished work, the
// refinement prompt, the download overlay, the storyboard with its music sheet, a shot.
//
//     qirvo-works-preview http://127.0.0.1:8821 OUTPUT_FOLDER

#include "ApiClient.h"
#include "ApiPaths.h"
#include "AppInfo.h"
#include "AppModel.h"
#include "CreationSelection.h"
#include "Navigator.h"
#include "PreferenceStore.h"
#include "SessionStore.h"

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

// Saves the window as OUTPUT/<name>.png.
class Shooter : public QObject
{
    Q_OBJECT
public:
    Shooter(QString folder, QObject *parent = nullptr)
        : QObject(parent)
        , m_folder(std::move(folder))
    { }
    QQuickWindow *window = nullptr;

    // Esc, then a click in the empty bottom-left corner: closes the dialog or sheet on top.
    Q_INVOKABLE void escape()
    {
        if (!window)
            return;
        QTest::keyClick(window, Qt::Key_Escape);
        QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(4, window->height() - 4));
    }

    Q_INVOKABLE void shootLater(const QString &name, int ms)
    {
        QTimer::singleShot(ms, this, [this, name] { shoot(name); });
    }

    Q_INVOKABLE void shoot(const QString &name)
    {
        const QString path = m_folder + QLatin1Char('/') + name + QStringLiteral(".png");
        const bool saved = window && window->grabWindow().save(path);
        std::printf("%s %s\n", saved ? "saved" : "could not save", qPrintable(path));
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
        std::fprintf(stderr, "usage: qirvo-works-preview SERVICE_URL OUTPUT_FOLDER\n");
        return 2;
    }
    QDir().mkpath(args[2]);
    QTemporaryDir home;
    qputenv("TMPDIR", QFile::encodeName(home.path()));
    qputenv("QIRVO_PREFERENCES_FILE", QFile::encodeName(home.filePath(QStringLiteral("preferences.ini"))));
    PreferenceStore &preferences = *PreferenceStore::open();
    ApiPaths::instance().setHosts(args[1], args[1]);
    AppInfo::instance()->deviceId = QStringLiteral("works-preview");
    SessionStore session(&preferences, TokenVault(&preferences, TokenVault::Backend::PreferenceFileOnly),
        ApiClient::instance(), AppModel::instance());
    session.applyHeaders();
    CreationSelection creationSelection(nullptr);
    Navigator::instance()->setSignedInCheck([&session] { return session.isSignedIn(); });

    Shooter shooter(args[2]);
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
                import Qirvo.Works
                ApplicationWindow {
                    id: window
                    width: 1200; height: 800; visible: true; title: "Qirvo works preview"
                    color: AppGlobals.pageBackground
                    StackView { id: stack; anchors.fill: parent; initialItem: MyPage {} }
                    Connections {
                        target: Navigator
                        function onPushRequested(page, properties) { stack.push(page, properties, StackView.Immediate) }
                        function onPopRequested() { stack.pop(StackView.Immediate) }
                    }
                    ToastOverlay {}
                    WorksListModel { id: worksRows }
                    FramesListModel { id: frameRows }
                    // Pages are opened with ids as text, taken from the models, never from a JS number.
                    function finishedWorkId() {
                        for (let i = 0; i < worksRows.count; ++i)
                            if (worksRows.get(i).status === 2) return worksRows.keyAt(i)
                        return worksRows.keyAt(0)
                    }
                    function find(item, name) {
                        if (!item) return null
                        if (item.objectName === name) return item
                        for (let i = 0; i < item.children.length; ++i) {
                            const found = find(item.children[i], name)
                            if (found) return found
                        }
                        return null
                    }
                    property int step: 0
                    Timer {
                        interval: 2500; repeat: true; running: true
                        onTriggered: {
                            switch (window.step++) {
                            case 0: shooter.shoot("01-my-page"); break
                            case 1: window.find(stack.currentItem, "worksSection").askDelete(worksRows.keyAt(0)); break
                            case 2: shooter.shoot("02-delete-dialog"); break
                            case 3: shooter.escape()
                                    Navigator.openGuardedPage("qrc:/Qirvo/Works/FinishedWorkPage.qml", { workId: window.finishedWorkId() }); break
                            case 4: shooter.shoot("03-finished-work"); stack.currentItem.controller.save(); break
                            case 5: shooter.shoot("04-refine-prompt"); break
                            case 6: shooter.escape()
                                    stack.currentItem.controller.continueSaving()
                                    shooter.shootLater("05-saving", 40); break
                            case 7: shooter.shoot("05-after-save"); break
                            case 8: Navigator.openGuardedPage("qrc:/Qirvo/Works/StoryboardPage.qml", { workId: window.finishedWorkId() }); break
                            case 9: shooter.shoot("06-storyboard"); window.find(stack.currentItem, "musicOption").tapped(); break
                            case 10: shooter.shoot("07-music-sheet"); break
                            case 11: shooter.escape()
                                     Navigator.openGuardedPage("qrc:/Qirvo/Works/ShotPage.qml", { detailId: frameRows.count > 1 ? frameRows.keyAt(1) : "0" }); break
                            case 12: shooter.shoot("08-shot"); stack.currentItem.controller.save(); break
                            case 13: shooter.shoot("09-shot-saved"); break
                            case 14: Navigator.openGuardedPage("qrc:/Qirvo/Works/ShotPage.qml", { detailId: "999999" }); break
                            case 15: shooter.shoot("10-shot-missing"); Qt.quit(); break
                            }
                        }
                    }
                }
            )");
            if (!engine.rootObjects().isEmpty())
                shooter.window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        },
        [] {
            std::fprintf(stderr, "qirvo-works-preview: guest sign-in failed\n");
            QCoreApplication::exit(1);
        });
    return app.exec();
}

#include "WorksPreview.moc"
