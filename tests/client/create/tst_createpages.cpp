#include "ClientFixture.h"
#include "CreationSelection.h"
#include "ManualClock.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Qirvo_AppPlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_MediaPlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_CreatePlugin)

// Every screen, sheet and dialog of the creation road builds from its QML without errors.
class TestCreatePages : public QObject
{
    Q_OBJECT

private slots:
    void pagesBuild_data();
    void pagesBuild();
    void submittedPageShowsTheQueue();

private:
    ManualClock m_clock;
};

void TestCreatePages::pagesBuild_data()
{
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
    ClientFixture fixture;
    CreationSelection selection(nullptr);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Qirvo/Create/%1.qml").arg(file)));
    QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    std::unique_ptr<QObject> object(component.createWithInitialProperties(properties));
    QVERIFY2(object, qPrintable(component.errorString()));
    object.reset();
    Toast::instance()->dismissLoading();
}

void TestCreatePages::submittedPageShowsTheQueue()
{
    ClientFixture fixture;
    CreationSelection selection(nullptr);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Qirvo/Create/SubmittedPage.qml")));
    std::unique_ptr<QObject> page(component.createWithInitialProperties(
        {{"reply", QVariantMap{{"wait_work_num", 0}, {"pre_finished_second", 61}}}}));
    QVERIFY2(page, qPrintable(component.errorString()));
    QStringList texts;
    for (QQuickItem *item : page->findChildren<QQuickItem *>()) {
        if (item->isVisible() && item->property("text").isValid())
            texts << item->property("text").toString();
    }
    QVERIFY2(texts.contains(QStringLiteral("恭喜前方通畅，即刻开始制作")), qPrintable(texts.join('|')));
    QVERIFY(!texts.contains(QStringLiteral("个作品等待制作")));
    QVERIFY(texts.contains(QStringLiteral("2")));
}

QTEST_MAIN(TestCreatePages)
#include "tst_createpages.moc"
