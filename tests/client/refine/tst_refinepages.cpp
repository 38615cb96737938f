/*
 * Builds each refinement and works page from its QML in the resource tree, then drives the frame
 * text editor and the candidates panel from the keyboard. Every test starts a ClientFixture, whose
 * responder answers and records each request, and seeds the shared AppModel with two frames
 * through setFrames before any QML is created. The checks read back the recorded requests, signals
 * on the QML root and the Toast singleton. The static plugin imports above make the Qirvo QML
 * modules loadable without plugin files on disk.
 */
#include "ClientFixture.h"
#include "CreationSelection.h"
#include "ManualClock.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(Qirvo_AppPlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_MediaPlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_CreatePlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_RefinePlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_WorksPlugin)

// The refinement sheets and dialogs, and the works pages that open them, build from their QML;
// the text editor and the candidates work from the keyboard.
class TestRefinePages : public QObject
{
    Q_OBJECT

    static void setFrames()
    {
        // Two frames with ids 41 and 42; the editor tests open 41, so its text "第一句" is what the
        // field shows first.
        AppModel::instance()->setWorkFrames(
            {QVariantMap{{"detail_id", QVariant(qint64(41))}, {"repaint_id", QVariant(qint64(410))},
                 {"text", "第一句"}, {"painting_url", ""}, {"repaint_type_str", "原图"}},
                QVariantMap{{"detail_id", QVariant(qint64(42))}, {"repaint_id", QVariant(qint64(420))},
                    {"text", "第二句"}}});
    }

    static void typeText(QWindow *window, const QString &text)
    {
        // toLatin1 maps characters outside Latin-1 to 0, so callers pass plain ASCII only.
        for (const QChar c : text)
            QTest::keyClick(window, c.toLatin1());
    }

    // A window holding `file` (an Item) at its size, shown and focused.
    struct Scene
    {
        // The engine gets the resource import path before the URL is loaded, so imports such as
        // Qirvo.Refine resolve.
        Scene(const QString &url, const QVariantMap &properties)
            : component(&engine)
        {
            engine.addImportPath(QStringLiteral("qrc:/"));
            component.loadUrl(QUrl(url));
            window.resize(1200, 800);
            // Initial properties are set before the component completes, so a page sees its
            // detailId from the start.
            object.reset(component.createWithInitialProperties(properties));
            // Only an Item root is parented into the window and sized to it (1200 by 800); any
            // other root stays unshown.
            if (auto *item = qobject_cast<QQuickItem *>(object.get())) {
                item->setParentItem(window.contentItem());
                item->setSize(window.size());
            }
            window.show();
            window.requestActivate();
        }
        template <typename T = QQuickItem> T *child(const char *name) const
        {
            // Yields null when creation failed; findChild searches the object tree by objectName.
            return object ? object->findChild<T *>(QLatin1String(name)) : nullptr;
        }

        // Declared in this order so the engine exists before the component is constructed from it,
        // and the created object is destroyed first, before window, component and engine.
        QQmlEngine engine;
        QQmlComponent component;
        QQuickWindow window;
        std::unique_ptr<QObject> object;
    };

private slots:
    void pagesBuild_data();
    void pagesBuild();
    void textEditorFromTheKeyboard();
    void candidatesFromTheKeyboard();

private:
    ManualClock m_clock;
};

void TestRefinePages::pagesBuild_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QVariantMap>("properties");
    QTest::newRow("candidates") << "qrc:/Qirvo/Refine/RepaintPanel.qml" << QVariantMap();
    QTest::newRow("face repair") << "qrc:/Qirvo/Refine/FaceRepairDialog.qml" << QVariantMap();
    QTest::newRow("assembly") << "qrc:/Qirvo/Refine/AssembleConfirmDialog.qml" << QVariantMap();
    QTest::newRow("text editor") << "qrc:/Qirvo/Refine/FrameTextEditor.qml"
                                 << QVariantMap{{"detailId", "41"}};
    QTest::newRow("shot page") << "qrc:/Qirvo/Works/ShotPage.qml" << QVariantMap{{"detailId", "42"}};
    QTest::newRow("storyboard page") << "qrc:/Qirvo/Works/StoryboardPage.qml" << QVariantMap{{"workId", "3"}};
}

void TestRefinePages::pagesBuild()
{
    QFETCH(QString, url);
    QFETCH(QVariantMap, properties);
    ClientFixture fixture;
    // Created with no parent and kept alive for the row, while the page is built and destroyed.
    CreationSelection selection(nullptr);
    setFrames();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine, QUrl(url));
    // A page that fails to load or compile fails the row with the QML error text.
    QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    std::unique_ptr<QObject> object(component.createWithInitialProperties(properties));
    QVERIFY2(object, qPrintable(component.errorString()));
    // The page is destroyed here, while the fixture and the seeded frames still exist.
    object.reset();
    // Clears any loading toast the page raised, so later rows and tests do not start with it.
    Toast::instance()->dismissLoading();
}

void TestRefinePages::textEditorFromTheKeyboard()
{
    ClientFixture fixture;
    fixture.responder.setHandler([](const RecordedRequest &) {
        // Every request succeeds with code 10000, so submitting the editor only depends on the key
        // handling.
        return ScriptedReply::json(R"({"code":10000,"message":"修改成功","data":[]})");
    });
    setFrames();
    Scene scene(QStringLiteral("qrc:/Qirvo/Refine/FrameTextEditor.qml"), {{"detailId", "41"}});
    QVERIFY2(scene.object, qPrintable(scene.component.errorString()));
    QVERIFY(QTest::qWaitForWindowExposed(&scene.window));
    auto *field = scene.child("textField");
    QVERIFY(field);
    QTRY_VERIFY(field->hasActiveFocus());
    QCOMPARE(field->property("text").toString(), QStringLiteral("第一句"));

    // Typing stops at the limit; the counter follows.
    typeText(&scene.window, QString(200, QLatin1Char('a')));
    // 200 key presses, yet the field holds 150 characters and the counter stops there.
    QCOMPARE(field->property("text").toString().size(), 150);
    QCOMPARE(scene.child("counter")->property("text").toString(), QStringLiteral("150/150"));

    // Tab leads through paste, clear, cancel and submit; Enter on "清空" empties the field.
    QTest::keyClick(&scene.window, Qt::Key_Tab);
    QVERIFY(scene.child("pasteButton")->hasActiveFocus());
    QTest::keyClick(&scene.window, Qt::Key_Tab);
    QVERIFY(scene.child("clearButton")->hasActiveFocus());
    // Return on the focused clear button triggers it.
    QTest::keyClick(&scene.window, Qt::Key_Return);
    QCOMPARE(field->property("text").toString(), QString());
    QCOMPARE(scene.child("counter")->property("text").toString(), QStringLiteral("0/150"));
    QTest::keyClick(&scene.window, Qt::Key_Tab);
    QVERIFY(scene.child("cancelButton")->hasActiveFocus());
    QTest::keyClick(&scene.window, Qt::Key_Tab);
    QVERIFY(scene.child("submitButton")->hasActiveFocus());
    QTest::keyClick(&scene.window, Qt::Key_Tab);
    // From submit, Tab wraps back to the text field.
    QVERIFY(field->hasActiveFocus());

    // Enter breaks the line; Ctrl+Enter submits; Esc cancels.
    typeText(&scene.window, QStringLiteral("ab"));
    // A plain Return inserts a line break instead of submitting.
    QTest::keyClick(&scene.window, Qt::Key_Return);
    typeText(&scene.window, QStringLiteral("c"));
    QCOMPARE(field->property("text").toString(), QStringLiteral("ab\nc"));
    QSignalSpy done(scene.object.get(), SIGNAL(done()));
    QTest::keyClick(&scene.window, Qt::Key_Return, Qt::ControlModifier);
    QTRY_COMPARE(done.count(), 1);
    QCOMPARE(fixture.requestsTo("/api/video/setText").size(), 1);
    // The string detail id "41" is sent as the number 41, and the line break goes out as a JSON
    // escape.
    QCOMPARE(fixture.requestsTo("/api/video/setText").at(0).body,
        QByteArray(R"({"detail_id":41,"text":"ab\nc"})"));
    QSignalSpy cancelled(scene.object.get(), SIGNAL(cancelled()));
    // Checked without waiting: Esc raises cancelled at once.
    QTest::keyClick(&scene.window, Qt::Key_Escape);
    QCOMPARE(cancelled.count(), 1);
}

void TestRefinePages::candidatesFromTheKeyboard()
{
    ClientFixture fixture;
    fixture.responder.setHandler([](const RecordedRequest &request) {
        // Choosing a candidate succeeds; any other request gets a list of three: 410 already
        // chosen, 411 painted, 412 still painting.
        if (request.target == "/api/video/setWorksDetailRepaint")
            return ScriptedReply::json(R"({"code":10000,"message":"设置成功"})");
        return ScriptedReply::json(R"({"code":10000,"data":{"list":[)"
                                   R"({"detail_id":41,"repaint_id":410,"painting_status":2,"is_select":1},)"
                                   R"({"detail_id":41,"repaint_id":411,"painting_status":2},)"
                                   R"({"detail_id":41,"repaint_id":412,"painting_status":1}]}})");
    });
    setFrames();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQuickWindow window;
    window.resize(1200, 800);
    QQmlComponent component(&engine);
    // The panel is wrapped in a host Item with an alias so the test can reach it; the URL gives
    // the inline QML a base for its imports.
    component.setData("import QtQuick\nimport Qirvo.Refine\nItem { anchors.fill: parent\n"
                      "property alias sheet: sheet\nRepaintPanel { id: sheet } }",
        QUrl(QStringLiteral("qrc:/refinepages/Host.qml")));
    std::unique_ptr<QObject> host(component.create());
    QVERIFY2(host, qPrintable(component.errorString()));
    qobject_cast<QQuickItem *>(host.get())->setParentItem(window.contentItem());
    window.show();
    window.requestActivate();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QObject *sheet = host->property("sheet").value<QObject *>();
    QVERIFY(sheet);
    QMetaObject::invokeMethod(sheet, "openFor", Q_ARG(QVariant, QVariant(QStringLiteral("41"))));
    QTRY_VERIFY(sheet->property("opened").toBool());
    // Each opening fetches the candidate list once.
    QTRY_COMPARE(fixture.requestsTo("/api/video/worksDetailRepaintList").size(), 1);
    // Waiting for the loading toast to end makes sure the list has been applied before keys are
    // sent.
    QTRY_VERIFY(Toast::instance()->kind() != Toast::Loading);
    auto *strip = sheet->findChild<QQuickItem *>(QStringLiteral("candidateStrip"));
    QVERIFY(strip);
    QTRY_VERIFY(strip->hasActiveFocus());
    // The strip starts on the chosen candidate, 410, at index 0.
    QTRY_COMPARE(strip->property("currentIndex").toInt(), 0);

    QTest::keyClick(&window, Qt::Key_Right);
    QCOMPARE(strip->property("currentIndex").toInt(), 1);
    QTest::keyClick(&window, Qt::Key_Return);
    QTRY_COMPARE(fixture.requestsTo("/api/video/setWorksDetailRepaint").size(), 1);
    QCOMPARE(fixture.requestsTo("/api/video/setWorksDetailRepaint").at(0).body,
        QByteArray(R"({"detail_id":41,"repaint_id":411,"set_type":"4"})"));
    QTRY_VERIFY(!sheet->property("opened").toBool());

    // Each opening starts afresh; Esc closes.
    QMetaObject::invokeMethod(sheet, "openFor", Q_ARG(QVariant, QVariant(QStringLiteral("41"))));
    // The second opening fetches again rather than reusing the first list.
    QTRY_COMPARE(fixture.requestsTo("/api/video/worksDetailRepaintList").size(), 2);
    QTRY_VERIFY(sheet->property("opened").toBool());
    QTRY_VERIFY(Toast::instance()->kind() != Toast::Loading);
    QTest::keyClick(&window, Qt::Key_Escape);
    QTRY_VERIFY(!sheet->property("opened").toBool());
    // Esc closes without choosing, so there is still only the single earlier choice.
    QCOMPARE(fixture.requestsTo("/api/video/setWorksDetailRepaint").size(), 1);
}

QTEST_MAIN(TestRefinePages)
#include "tst_refinepages.moc"
