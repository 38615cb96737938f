/*
 * Builds the creation screens, sheets and dialogs from their QML in qrc and checks what they show
 * and what they send. Each test function creates a ClientFixture and a CreationSelection before
 * its QQmlEngine, so both exist while QML runs. They also outlive the engine and the objects it
 * made, which are declared later and destroyed first. pickedIdsTravelExactly loads a two-card
 * catalogue into AppModel and clicks the second card in real QML pages. It then follows that id
 * through CreationSelection, VoicePicker and Submission::body.
 */
#include "ClientFixture.h"
#include "CreationSelection.h"
#include "ManualClock.h"
#include "QmlWarnings.h"
#include "Submission.h"
#include "VoicePicker.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <memory>
#include <vector>

// The Qirvo QML plugins are imported into this statically linked test so that imports such as
// Qirvo.Create resolve in the engines below.
Q_IMPORT_QML_PLUGIN(Qirvo_AppPlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_MediaPlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_CreatePlugin)

// Every screen, sheet and dialog of the creation road builds from its QML without errors.
class TestCreatePages : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnQmlWarnings(); }
    void pagesBuild_data();
    void pagesBuild();
    void submittedPageShowsTheQueue();
    void pickedIdsTravelExactly_data();
    void pickedIdsTravelExactly();
    void dialogsCloseOnEscape_data();
    void dialogsCloseOnEscape();

private:
    ManualClock m_clock;
};

void TestCreatePages::pagesBuild_data()
{
    // file is the base name under qrc:/Qirvo/Create; properties are handed to
    // createWithInitialProperties, so they are set before the component completes.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QVariantMap>("properties");
    QTest::newRow("entry card") << "CreationEntryCard" << QVariantMap();
    QTest::newRow("creation page") << "CreationPage" << QVariantMap{{"initialText", "一段文章"}};
    QTest::newRow("review page") << "ScriptReviewPage"
                                 << QVariantMap{{"text", "第一句话写在这里。第二句话也在这里。"}};
    QTest::newRow("notice page") << "SubmittedPage"
                                 << QVariantMap{{"reply", QVariantMap{{"wait_work_num", 3}}}};
    QTest::newRow("voice sheet") << "VoicePickerSheet" << QVariantMap();
    QTest::newRow("music sheet") << "MusicPickerSheet" << QVariantMap{{"initialBgmId", "2"}};
    QTest::newRow("truncate dialog") << "TruncateDialog" << QVariantMap();
    QTest::newRow("sensitive dialog") << "SensitiveResultDialog" << QVariantMap{{"count", 2}};
    QTest::newRow("replace result") << "ReplaceResultDialog" << QVariantMap{{"count", 2}};
    QTest::newRow("size list") << "SizeListOverlay" << QVariantMap();
    QTest::newRow("options panel") << "CreationOptionsPanel" << QVariantMap();
}

void TestCreatePages::pagesBuild()
{
    QFETCH(QString, file);
    QFETCH(QVariantMap, properties);
    // The fixture and selection are declared before the engine, so they are destroyed after it and
    // after the object it created.
    ClientFixture fixture;
    CreationSelection selection(nullptr);
    QQmlEngine engine;
    // With qrc:/ on the import path, module imports inside the loaded files resolve from the
    // resources.
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Qirvo/Create/%1.qml").arg(file)));
    // isReady fails on load or compile errors; the check after creation catches errors raised
    // while creating, and errorString reports either.
    QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    std::unique_ptr<QObject> object(component.createWithInitialProperties(properties));
    QVERIFY2(object, qPrintable(component.errorString()));
    // The object is destroyed here while the fixture is still alive, and any loading indicator it
    // left on the toast is dismissed before the fixture goes.
    object.reset();
    Toast::instance()->dismissLoading();
}

void TestCreatePages::dialogsCloseOnEscape_data()
{
    QTest::addColumn<QString>("type");
    for (const char *type : {"TruncateDialog", "SensitiveResultDialog", "ReplaceResultDialog",
             "MusicPickerSheet", "VoicePickerSheet"})
        QTest::newRow(type) << QString::fromLatin1(type);
}

void TestCreatePages::dialogsCloseOnEscape()
{
    QFETCH(QString, type);
    ClientFixture fixture;
    CreationSelection selection(nullptr);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    // An inline Window wraps the dialog so that it has a visible scene to open in. The alias lets
    // the test reach the dialog through the root's dialog property.
    QQmlComponent component(&engine);
    component.setData(QStringLiteral("import QtQuick\nimport Qirvo.Create\n"
                                     "Window { width: 800; height: 600; visible: true\n"
                                     "    property alias dialog: dialog\n"
                                     "    %1 { id: dialog } }\n")
                          .arg(type)
                          .toUtf8(),
        QUrl());
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    // The window must be exposed before it is ready to take the key click below.
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto *dialog = root->property("dialog").value<QObject *>();
    QVERIFY(dialog);
    QMetaObject::invokeMethod(dialog, "open");
    // opened can turn true only after an opening transition, so the check retries instead of
    // reading it at once.
    QTRY_VERIFY(dialog->property("opened").toBool());

    QTest::keyClick(window, Qt::Key_Escape);
    // Closing may animate as well, so the check retries until the dialog is hidden.
    QTRY_VERIFY(!dialog->property("visible").toBool());
    Toast::instance()->dismissLoading();
}

void TestCreatePages::submittedPageShowsTheQueue()
{
    ClientFixture fixture;
    CreationSelection selection(nullptr);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Qirvo/Create/SubmittedPage.qml")));
    // No work is waiting and pre_finished_second is 61. For these values the checks expect the
    // clear-queue line and the number 2.
    std::unique_ptr<QObject> page(component.createWithInitialProperties(
        {{"reply", QVariantMap{{"wait_work_num", 0}, {"pre_finished_second", 61}}}}));
    QVERIFY2(page, qPrintable(component.errorString()));
    QStringList texts;
    // findChildren walks the page's QObject tree, and only visible items with a text property
    // count. contains compares whole strings, so each check looks for an item whose entire text
    // matches.
    for (QQuickItem *item : page->findChildren<QQuickItem *>()) {
        if (item->isVisible() && item->property("text").isValid())
            texts << item->property("text").toString();
    }
    QVERIFY2(texts.contains(QStringLiteral("恭喜前方通畅，即刻开始制作")), qPrintable(texts.join('|')));
    QVERIFY(!texts.contains(QStringLiteral("个作品等待制作")));
    QVERIFY(texts.contains(QStringLiteral("2")));
}

void TestCreatePages::pickedIdsTravelExactly_data()
{
    // Each row puts two ids in the catalogue that differ by one. 9007199254740993 is 2^53+1, which
    // a double cannot hold: it rounds to 9007199254740992, the other card's id, so a trip through
    // a JavaScript number would make the two cards equal. 2^63-1 and 2^63-2 likewise both round to
    // 2^63. The text row uses ids that are strings.
    QTest::addColumn<QByteArray>("id"); // as the service writes it in JSON
    QTest::addColumn<QByteArray>("other"); // the card before it: the same number as a double
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << QByteArray("0") << QByteArray("1") << "0";
    QTest::newRow("2^53+1") << QByteArray("9007199254740993") << QByteArray("9007199254740992")
                            << "9007199254740993";
    QTest::newRow("2^63-1") << QByteArray("9223372036854775807") << QByteArray("9223372036854775806")
                            << "9223372036854775807";
    QTest::newRow("text") << QByteArray(R"("s-9007199254740993")") << QByteArray(R"("s-9007199254740992")")
                          << "s-9007199254740993";
}

// A style, size or voice card taken with the mouse is marked, and its id goes into the work as
// it came from the catalogue, never through a JavaScript number.
void TestCreatePages::pickedIdsTravelExactly()
{
    QFETCH(QByteArray, id);
    QFETCH(QByteArray, other);
    QFETCH(QString, text);
    ClientFixture fixture;
    CreationSelection selection(nullptr);
    // Builds a two-card JSON array with other first and id second, appending extra to each. For
    // the 2^53+1 row and style_id it gives
    // [{"style_id":9007199254740992,"style_name":…},{"style_id":9007199254740993,…}].
    const auto catalogue = [&](const char *key, const QByteArray &extra) {
        return QJsonDocument::fromJson("[{\"" + QByteArray(key) + "\":" + other + extra + "},{\""
            + QByteArray(key) + "\":" + id + extra + "}]")
            .toVariant()
            .toList();
    };
    AppModel::instance()->setStyles(catalogue("style_id", R"(,"style_name":"风格")"));
    AppModel::instance()->setSizes(catalogue("size_id", R"(,"width":40,"height":40,"size":"1:1")"));
    AppModel::instance()->setVoices(catalogue("commentator_id", R"(,"voice_speed":"1.0")"));
    AppModel::instance()->setShowSizeList(true);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    // The window is two pages wide, with the options panel at x 0 and the size overlay at x 600.
    // Every card therefore lies inside the window, where a real mouse click reaches it.
    QQuickWindow window;
    window.resize(1200, 800);
    std::vector<std::unique_ptr<QQuickItem>> pages;
    for (const char *file : {"CreationOptionsPanel", "SizeListOverlay"}) {
        QQmlComponent component(
            &engine, QUrl(QStringLiteral("qrc:/Qirvo/Create/%1.qml").arg(QLatin1String(file))));
        // The unique_ptr owns each page, and setParentItem only places it in the window's scene.
        // pages is declared after window, so the pages are destroyed before the window.
        pages.emplace_back(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(pages.back(), qPrintable(component.errorString()));
        pages.back()->setParentItem(window.contentItem());
        pages.back()->setSize(QSizeF(600, 800));
        pages.back()->setX(pages.size() == 1 ? 0 : 600);
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The two cards of `key` in `page`, in catalogue order.
    const auto cards = [](QQuickItem *page, const QString &key) {
        // Delegates belong to their view, not to the page: walk the items drawn.
        QList<QQuickItem *> found;
        // Depth-first walk of childItems. A card is any item with a chosen property whose
        // modelData has key. The walk does not follow model order, so the result is sorted by each
        // delegate's index.
        QList<QQuickItem *> pending{page};
        while (!pending.isEmpty()) {
            QQuickItem *item = pending.takeLast();
            pending << item->childItems();
            if (item->property("chosen").isValid() && item->property("modelData").toMap().contains(key))
                found << item;
        }
        std::sort(found.begin(), found.end(), [](QQuickItem *a, QQuickItem *b) {
            return a->property("index").toInt() < b->property("index").toInt();
        });
        return found;
    };
    const QList<std::pair<QQuickItem *, QString>> kinds{
        {pages.at(0).get(), QStringLiteral("style_id")}, {pages.at(1).get(), QStringLiteral("size_id")}};
    for (const auto &[page, key] : kinds) {
        QList<QQuickItem *> pair;
        // Retries until the view has created both delegates; the assignment keeps the pair for the
        // click.
        QTRY_COMPARE((pair = cards(page, key)).size(), 2);
        const QPointF centre
            = pair.at(1)->mapToScene(QPointF(pair.at(1)->width() / 2, pair.at(1)->height() / 2));
        // The click lands on the second card's centre, mapped to scene coordinates. Only that card
        // may end up chosen, which would fail if its id compared equal to the first card's as a
        // double.
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
        QVERIFY2(pair.at(1)->property("chosen").toBool(), qPrintable(key));
        QVERIFY2(!pair.at(0)->property("chosen").toBool(), qPrintable(key));
    }
    // The selection must report the id digit for digit, for example "9007199254740993" and not its
    // rounded neighbour.
    QCOMPARE(selection.styleId(), text);
    QCOMPARE(selection.sizeId(), text);

    // The voice is picked through VoicePicker in C++: open, choose the second entry (index 1) and
    // confirm.
    VoicePicker voices;
    voices.open();
    voices.choose(1);
    voices.confirm();
    QCOMPARE(selection.commentatorId(), text);

    // The body is parsed again and each id is compared with a JSON string, so even the id 0 must
    // be sent as the text "0".
    const QJsonObject body = QJsonDocument::fromJson(Submission::body({}, selection).toJson()).object();
    for (const char *key : {"style_id", "size_id", "commentator_id"})
        QCOMPARE(body.value(QLatin1String(key)), QJsonValue(text));
}

QTEST_MAIN(TestCreatePages)
#include "tst_createpages.moc"
