// Walks the works screens against a running stand-in service and saves a picture of each page
// and dialog, for looking at them: signs in as a guest, opens "我的", a finished work, the
// refinement prompt, the download overlay, the storyboard with its music sheet, a shot, its
// text editor and face repair with their confirmations, a second assembly while the first is on
// its way, and "我的" after signing out.
//
//     qirvo-works-preview http://127.0.0.1:8821 OUTPUT_FOLDER

#include "PreviewHarness.h"

#include <QGuiApplication>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

// Static QML plugins: without these imports the Qirvo.App, Qirvo.Account and Qirvo.Works modules
// used in the walk would not resolve.
Q_IMPORT_QML_PLUGIN(Qirvo_AppPlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_MediaPlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_CreatePlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_WorksPlugin)

namespace {

// A step every 2.5 s, so that each page has loaded before its picture.
const char walk[] = R"(
import QtQuick
import Qirvo.App
import Qirvo.Account
import Qirvo.Works
PreviewWindow {
    id: window
    visible: true
    title: "Qirvo works preview"
    stepInterval: 2500
    initialPage: MyPage {}
    WorksListModel { id: worksRows }
    FramesListModel { id: frameRows }
    // Pages are opened with ids as text, taken from the models, never from a JS number.
    function finishedWorkId() {
        for (let i = 0; i < worksRows.count; ++i)
            if (worksRows.get(i).status === 2) return worksRows.keyAt(i)
        return worksRows.keyAt(0)
    }
    onStep: (index) => {
        switch (index) {
        case 0: shooter.shoot("01-my-page")
                // A failed work among them: its badge keeps inside its cover at this window size.
                AppModel.works = [{ work_id: "failed-preview", status: 3, first_text: "这个作品没有做成",
                                    created_at: "2026-12-15 10:00:00" }].concat(AppModel.works)
                shooter.shootLater("01b-failed-badge", 300); break
        case 1: item("worksSection").askDelete(worksRows.keyAt(0)); break
        case 2: shooter.shoot("02-delete-dialog"); break
        case 3: shooter.escape()
                Navigator.openGuardedPage("qrc:/Qirvo/Works/FinishedWorkPage.qml", { workId: window.finishedWorkId() }); break
        case 4: shooter.shoot("03-finished-work"); window.stack.currentItem.controller.save(); break
        case 5: shooter.shoot("04-refine-prompt"); break
        case 6: shooter.escape()
                window.stack.currentItem.controller.continueSaving()
                shooter.shootLater("05-saving", 40); break
        case 7: shooter.shoot("05-after-save"); break
        case 8: Navigator.openGuardedPage("qrc:/Qirvo/Works/StoryboardPage.qml", { workId: window.finishedWorkId() }); break
        case 9: shooter.shoot("06-storyboard"); item("musicOption").tapped(); break
        case 10: shooter.shoot("07-music-sheet"); break
        case 11: shooter.escape(); break
        case 12: Navigator.openGuardedPage("qrc:/Qirvo/Works/ShotPage.qml", { detailId: frameRows.count > 1 ? frameRows.keyAt(1) : "0" }); break
        case 13: shooter.shoot("08-shot"); window.stack.currentItem.controller.save(); break
        case 14: shooter.shoot("09-shot-saved"); window.stack.currentItem.editing = true; break
        // "修改成功" and then the storyboard's reload: the confirmation stays its two seconds.
        case 15: item("textField").text = item("textField").text + "。"
                 shooter.click(item("submitButton"))
                 shooter.shootLater("11-text-saved", 700)
                 shooter.shootLater("12-text-saved-later", 1700); break
        case 16: shooter.click(item("faceRepairButton")); break
        case 17: shooter.click(shooter.find(window.contentItem, "confirmButton"))
                 shooter.shootLater("13-face-repair-sent", 700); break
        case 18: shooter.escape(); Navigator.closePage(); break
        // "合成视频 → 确认" twice, the second while the first is on its way.
        case 19: shooter.click(item("actionButton")); break
        case 20: shooter.click(shooter.find(window.contentItem, "confirmButton"))
                 shooter.click(item("actionButton"))
                 shooter.click(shooter.find(window.contentItem, "confirmButton"))
                 shooter.shoot("14-assembly-under-way"); break
        case 21: shooter.shoot("15-after-assembly"); break
        case 22: Navigator.closeAllPages(); SessionStore.signOut(); Toast.showSuccess("退出成功！")
                 shooter.shootLater("16-signed-out", 300); break
        case 23: Navigator.openGuardedPage("qrc:/Qirvo/Works/ShotPage.qml", { detailId: "999999" }); break
        case 24: shooter.shoot("10-shot-missing"); Qt.quit(); break
        }
    }
}
)";

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The first argument is the program itself, so three means the service URL and the output
    // folder; a wrong count ends with exit code 2.
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: qirvo-works-preview SERVICE_URL OUTPUT_FOLDER\n");
        return 2;
    }
    PreviewSession preview("qirvo-works-preview", args[1], args[2]);
    // The walk has 25 steps, 0 to 24, at 2.5 s apart, so it takes about a minute. Page ids come
    // from the models as text: finishedWorkId() returns the first row with status 2, or row 0 when
    // there is none. Step 0 puts a failed work at the head of AppModel.works. Steps 19 and 20
    // confirm assembly twice. Step 23 opens a shot with an id of "999999". Picture names do not
    // follow step order; "10-shot-missing" is taken last.
    preview.signInAndLoad(walk);
    // Runs until step 24 of the walk calls Qt.quit().
    return app.exec();
}
