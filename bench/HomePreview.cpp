// Walks the creation tab against a running stand-in service and saves a picture of each state,
// for looking at them: signs in as a guest, shows the tab with every section, plays a tutorial,
// the tutorial list, taps a live card (the address it opens is printed, not opened), the tip
// page before and after saving the QR picture, a template form with its choices open, the
// article while it streams in and when done, and the creation screen it leads to.
//
//     qirvo-home-preview http://127.0.0.1:8821 OUTPUT_FOLDER

#include "MpvLibrary.h"
#include "MpvPlayer.h"
#include "PreviewHarness.h"
#include "StreamingClient.h"
#include "VideoPreview.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

// These link in the Qirvo QML modules, so the Qirvo.App and Qirvo.Home imports in walk resolve.
Q_IMPORT_QML_PLUGIN(Qirvo_AppPlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_MediaPlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_CreatePlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_WorksPlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_HomePlugin)

namespace {

// A step every 2 s, so that each state has settled before its picture.
const char walk[] = R"(
import QtQuick
import Qirvo.App
import Qirvo.Home
PreviewWindow {
    id: window
    title: "Qirvo home preview"
    initialPage: Item {
        HomePage { anchors.fill: parent; anchors.bottomMargin: 55 }
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 55; color: "#424242" }
    }
    function describeLive() {
        const cards = item("liveCards")
        let text = ""
        for (let i = 0; i < cards.count; ++i) {
            const card = cards.itemAtIndex(i)
            if (card) text += "[" + card.name + "] "
        }
        shooter.say("live cards: " + text)
    }
    onStep: (index) => {
        switch (index) {
        case 0: break
        case 1: shooter.shoot("01-home"); break
        case 2: {
            // An item without its keys among the service's: it gets no card.
            const live = AppModel.liveSection
            live.content = (live.content || []).concat([{ id: 0, type: 1 }])
            AppModel.liveSection = live
            const list = item("homeList")
            list.contentY = list.contentHeight - list.height
            break
        }
        case 3: shooter.shoot("02-home-live"); describeLive()
                shooter.click(item("liveCards").itemAtIndex(1)); break
        case 4: shooter.shoot("03-live-booked"); describeLive()
                shooter.click(item("tutorialCards").itemAtIndex(0)); break
        case 5: break
        case 6: shooter.shoot("04-tutorial-playing"); shooter.key(Qt.Key_Escape); break
        case 7: shooter.say("after Esc on the video: " + (window.stack.depth === 1 ? "home" : "still open"))
                shooter.click(item("moreTutorials")); break
        case 8: shooter.shoot("05-tutorial-list"); shooter.key(Qt.Key_Escape); break
        case 9: shooter.say("after Esc on the list: " + (window.stack.depth === 1 ? "home" : "still open"))
                shooter.click(item("floatingTip")); break
        case 10: shooter.shoot("06-tip-page"); shooter.click(item("saveButton"))
                 shooter.shootLater("07-tip-saving", 300); break
        case 11: shooter.shoot("08-tip-saved"); shooter.click(item("saveButton")); break
        case 12: shooter.key(Qt.Key_Escape); break
        case 13: shooter.click(item("closeTip")); break
        case 14: shooter.shoot("09-tip-closed")
                 shooter.say("floating tip visible: " + item("floatingTip").visible)
                 Navigator.openGuardedPage("qrc:/Qirvo/Home/TemplateFormPage.qml",
                                           { layoutId: HomeFormat.templateIdAt(0, 0) }); break
        case 15: {
            const fields = item("fields")
            fields.itemAtIndex(0).item.input.forceActiveFocus()
            fields.itemAtIndex(0).item.input.insert(0, "落魄书生在破庙里捡到一枚会说话的玉佩")
            shooter.click(shooter.find(fields.itemAtIndex(1), "choiceBox"))
            break
        }
        case 16: shooter.shoot("10-form-choices"); shooter.key(Qt.Key_Down); shooter.key(Qt.Key_Down); shooter.key(Qt.Key_Return); break
        case 17: shooter.shoot("11-form-filled"); shooter.click(item("generate"))
                 shooter.shootLater("12-article-streaming", 1500); break
        case 18: case 19: case 20: break
        case 21: shooter.shoot("13-article-done"); shooter.click(item("copy"))
                 shooter.shootLater("14-copied", 300); break
        case 22: shooter.say("clipboard: " + shooter.clipboardText()); shooter.click(item("makeVideo")); break
        case 23: shooter.shoot("15-creation-page"); Qt.quit(); break
        }
    }
}
)";

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program takes exactly two arguments, the service URL and the output folder. Any other
    // count exits with 2 before anything is loaded.
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: qirvo-home-preview SERVICE_URL OUTPUT_FOLDER\n");
        return 2;
    }
    // The mpv library has to load before the walk plays a tutorial. If it fails, the reason is
    // printed and the program exits with 2 before any sign-in.
    if (!MpvLibrary::load()) {
        std::fprintf(stderr, "qirvo-home-preview: %s\n", qPrintable(MpvLibrary::errorString()));
        return 2;
    }
    PreviewSession preview("qirvo-home-preview", args[1], args[2]);
    // Both objects live on main's stack, so they last as long as the event loop that drives the
    // walk.
    StreamingClient streaming(&preview.api());
    VideoPreview videoPreview(nullptr);
    const QStringList browsed{QStringLiteral("https"), QStringLiteral("http"), QStringLiteral("file")};
    // For these three schemes, QDesktopServices::openUrl calls the shooter's openUrl slot instead
    // of the desktop handler. That is how a tapped live card's address reaches the shooter rather
    // than a browser.
    for (const QString &scheme : browsed)
        QDesktopServices::setUrlHandler(scheme, &preview.shooter(), "openUrl");
    // The window is built from walk, whose onStep handler goes through steps 0 to 23 and saves the
    // numbered pictures along the way. The callback runs MpvPlayer::prepareWindow before show(),
    // so the window is set up for the player before it first appears.
    preview.signInAndLoad(walk, [](QQuickWindow *window) {
        MpvPlayer::prepareWindow(window);
        window->show();
    });
    // exec() returns when walk's last step calls Qt.quit(), or earlier if the session quits.
    const int status = app.exec();
    // The handlers are removed before preview, and with it the shooter, goes out of scope at the
    // end of main.
    for (const QString &scheme : browsed)
        QDesktopServices::unsetUrlHandler(scheme);
    return status;
}
