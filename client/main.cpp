#include "ApiClient.h"
#include "ApiPaths.h"
#include "AppGlobals.h"
#include "AppInfo.h"
#include "AppModel.h"
#include "AudioPreviewPlayer.h"
#include "CreationSelection.h"
#include "DesktopNotice.h"
#include "DesktopStartup.h"
#include "DownloadPaths.h"
#include "EventBus.h"
#include "FileDownloadPart.h"
#include "LocalService.h"
#include "MpvLibrary.h"
#include "MpvPlayer.h"
#include "Navigator.h"
#include "OwnerMessages.h"
#include "PreferenceStore.h"
#include "QmlNetwork.h"
#include "Scaling.h"
#include "SessionStore.h"
#include "StartupFailure.h"
#include "StartupTimeline.h"
#include "StreamingClient.h"
#include "Toast.h"
#include "VideoPreview.h"

#include <BuildConfig.h>

#include <QCommandLineParser>
#include <QCursor>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QScreen>
#include <QThreadPool>
#include <QTranslator>
#include <QtQml/qqmlextensionplugin.h>

#if defined(Q_OS_LINUX)
#include <unistd.h>
#endif

Q_IMPORT_QML_PLUGIN(Qirvo_AppPlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_MediaPlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_SupportPlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_CreatePlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_RefinePlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_WorksPlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_HomePlugin)

namespace {

constexpr QSize initialSize(1200, 800);
constexpr QSize minimumSize(990, 680);

void reportMissingMedia()
{
    reportStartupFailure(QStringLiteral("Qirvo cannot start: required media dependencies are missing.\n"
                                        "libmpv could not be loaded (%1).\n%2")
                             .arg(MpvLibrary::errorString(), MpvLibrary::installHint()));
}

// Readies the window for video on a software OpenGL (MpvPlayer::prepareWindow), brings it back
// to a normal 1200 x 800 window centred on the screen under the mouse cursor, then shows and
// focuses it.
void prepareWindow(QQuickWindow *window)
{
    MpvPlayer::prepareWindow(window);
    window->setFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
        | Qt::WindowCloseButtonHint);
    window->setWindowStates(Qt::WindowNoState);
    window->resize(initialSize);
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        window->setScreen(screen);
        const QRect area = screen->availableGeometry();
        window->setPosition(area.center() - QPoint(initialSize.width() / 2, initialSize.height() / 2));
    }
    window->setMinimumSize(minimumSize);
    window->setColor(Qt::transparent);
    window->showNormal();
    window->raise();
    window->requestActivate();
}

void installTranslations(QGuiApplication &app)
{
    const bool chinese = QLocale::system().language() == QLocale::Chinese;
    const QLocale locale = chinese ? QLocale(QLocale::Chinese, QLocale::China)
                                   : QLocale(QLocale::English, QLocale::UnitedStates);
    QLocale::setDefault(locale);
    // Qt's own translations of its controls; the program's texts are Chinese already.
    auto *translator = new QTranslator(&app);
    if (translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(translator);
}

// "--version" and "--help" answer on the console and end the program before anything else
// starts, without a display. Qt's own options (-platform, ...) are the application's to read.
void answerCommandLine(int argc, char *argv[])
{
    QCoreApplication::setApplicationName(QStringLiteral("qirvo"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(BuildConfig::appVersion));
    QCommandLineParser parser;
    // "-platform xcb" is one unknown word, not the letters -p -l -a ... (one of them an "h").
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Qirvo: turns a written text into a narrated picture-story video."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    static_cast<void>(parser.parse(arguments));
    if (parser.isSet(version))
        parser.showVersion();
    if (parser.isSet(help))
        parser.showHelp();
}

} // namespace

int main(int argc, char *argv[])
{
    answerCommandLine(argc, argv);
    StartupTimeline::begin();
#if defined(Q_OS_LINUX)
    // Chromium refuses to start its sandbox as root; only then does the web view run without it.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#endif
    // Before the application object exists: mpv renders through OpenGL (elsewhere than Linux the
    // default would be Direct3D or Metal, and video would fall back to software), and the web
    // view shares the application's OpenGL context. The web engine itself is loaded with the
    // first web page, by that page's import, not linked: its start-up cost stays out of ours.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    limitTextureAtlas();
    QGuiApplication app(argc, argv);
    StartupTimeline::mark("application object");
    QGuiApplication::setApplicationName(QStringLiteral("Qirvo"));
    QGuiApplication::setOrganizationName(QStringLiteral("Qirvo"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Qirvo"));
    applyDesktopIdentity();

    // Owned here like the other process-wide objects below; the library itself stays loaded.
    MpvLibrary mpvLibrary(nullptr);
    if (!MpvLibrary::load()) {
        reportMissingMedia();
        return 2;
    }
    StartupTimeline::mark("libmpv loaded");

    PreferenceStore preferenceStore(PreferenceStore::defaultFilePath());
    PreferenceStore *preferences = &preferenceStore;
    StartupTimeline::mark("preference store opened");
    ApiPaths::setEnvironmentSource([] {
        const PreferenceStore *store = PreferenceStore::opened();
        return store ? store->text(QStringLiteral("environmentType")) : std::nullopt;
    });
    // It gets ready while the screens compile; its address is awaited before they are built.
    LocalServiceStartup localService;
    localService.launch();
    StartupTimeline::mark("local service launched");
    // The process-wide objects, in the order they depend on each other. They live here, so they
    // are gone before the application object and after the engine that shows them.
    AppModel model(nullptr);
    AppGlobals globals(nullptr);
    Toast toast(nullptr);
    EventBuses buses(nullptr);
    Navigator navigator(nullptr);
    Scaling scaling(nullptr);
    ApiClient api;
    StreamingClient streaming(&api);
    AppInfo info(nullptr);
    info.fill();
    SessionStore session(preferences, TokenVault(preferences), &api, &model);
    session.applyHeaders();
    StartupTimeline::mark("session restored (secret store)");
    CreationSelection creationSelection(nullptr);
    navigator.setSignedInCheck([&session] { return session.isSignedIn(); });
    AudioPreviewPlayer audioPreview(nullptr);
    VideoPreview videoPreview(nullptr);
    StartupTimeline::mark("process-wide objects");

    installTranslations(app);
    QQuickStyle::setStyle(QStringLiteral("Material"));

    StartupTimeline::mark("translations and style");
    // The pictures QML loads by address are fetched on the same terms as every other request.
    QmlNetworkFactory qmlNetwork;
    QQmlApplicationEngine engine;
    engine.setNetworkAccessManagerFactory(&qmlNetwork);
    StartupTimeline::mark("QML engine");
    engine.addImportPath(QStringLiteral("qrc:/"));
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    // Compiled first, with the page the window opens on, while the service gets ready; the
    // engine keeps them for the load below.
    const QUrl mainUrl(QStringLiteral("qrc:/Qirvo/Main.qml"));
    QQmlComponent mainCompiled(&engine, mainUrl);
    QQmlComponent firstPageCompiled(&engine, QUrl(QStringLiteral("qrc:/Qirvo/Home/HomePage.qml")));
    StartupTimeline::mark("Main.qml and the first page compiled");

    // Before anything asks for an address (the first page asks as it is built); the service
    // outlives every object below that talks to it.
    if (!localService.finish()) {
        reportStartupFailure(localService.failure());
        return 3;
    }
    StartupTimeline::mark("local service ready");
    // With no SMS gateway, the local service hands the owner's codes to this client, which shows
    // them as the system shows a message.
    DesktopNotice notice(&toast);
    std::optional<OwnerMessages> ownerMessages;
    if (!localService.address().isEmpty()) {
        ownerMessages.emplace(api.network(), QUrl(localService.address()));
        QObject::connect(&*ownerMessages, &OwnerMessages::received, &notice,
            [&notice](const QString &text) { notice.show(QStringLiteral("Qirvo 短信"), text); });
    }

    engine.load(mainUrl);
    if (engine.rootObjects().isEmpty())
        return 1;
    StartupTimeline::mark("window and the first page built");

    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    scaling.setWindow(window);
    StartupTimeline::watchFirstFrame(window);
    releaseStartupMemory(window);
    prepareWindow(window);
    StartupTimeline::mark("window shown");
    // Parts of saves cut off long ago go, away from the GUI thread.
    QThreadPool::globalInstance()->start(
        [folder = DownloadPaths::downloadFolder()] { FileDownloadPart::removeStale(folder); });

    // Developer aids: open a sheet or the in-app web page at start to look at it without
    // walking there.
    const QStringList arguments = app.arguments();
    if (arguments.contains(QStringLiteral("--show-phone-binding")))
        navigator.requestPhoneBinding();
    const qsizetype webPage = arguments.indexOf(QStringLiteral("--show-web-page"));
    if (webPage >= 0 && webPage + 1 < arguments.size())
        navigator.openWebPage(QUrl(arguments.at(webPage + 1)).host(), arguments.at(webPage + 1));
    return app.exec();
}
