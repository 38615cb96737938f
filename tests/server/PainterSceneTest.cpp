#include "Painter.h"
#include "Scene.h"
#include "SeedCatalogue.h"

#include <QImage>
#include <QtTest>

// What the painter draws for a shot's text: the scene read from the keyword table (subjects,
// place, time, weather with its denials and endings, mood), carried from shot to shot, and the
// faces a first painting and a face repair give.
class PainterSceneTest : public QObject
{
    Q_OBJECT

    SeedCatalogue m_catalogue;

private slots:
    void initTestCase() { QVERIFY(m_catalogue.isValid()); }

    void aTextNamesItsScene_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("sky, a bird, the sea; nobody")
            << QStringLiteral("天空中白云飘过，一只鸟飞向远方的大海")
            << QStringList{"bird", "clouds", "sea", "day", "clear"}
            << QStringList{"person", "people", "indoor", "rain"};
        QTest::newRow("the rain stopped")
            << QStringLiteral("雨停了") << QStringList{"clear"} << QStringList{"rain", "person"};
        QTest::newRow("it is not raining")
            << QStringLiteral("今天没有下雨，阳光很好") << QStringList{"clear", "day"} << QStringList{"rain"};
        QTest::newRow("the rain has finally stopped")
            << QStringLiteral("傍晚，雨终于停了") << QStringList{"clear", "dusk"} << QStringList{"rain"};
        QTest::newRow("rain that does not stop")
            << QStringLiteral("雨不停地下着") << QStringList{"rain"} << QStringList{"clear"};
        QTest::newRow("rain, then it stops") << QStringLiteral("下了一夜的雨，清晨雨过天晴")
                                             << QStringList{"clear", "dawn"} << QStringList{"rain", "night"};
        QTest::newRow("a fishing village at dawn")
            << QStringLiteral("清晨，海边的渔村醒来了") << QStringList{"sea", "village", "dawn", "outdoor"}
            << QStringList{"night", "person", "city"};
        QTest::newRow("a boat and a fisherman")
            << QStringLiteral("渔夫划着小船出海") << QStringList{"boat", "person", "sea"}
            << QStringList{"people"};
        QTest::newRow("a room at night")
            << QStringLiteral("夜里，她坐在房间的窗前读信")
            << QStringList{"room", "indoor", "night", "person"} << QStringList{"dawn", "day"};
        QTest::newRow("a moonlit night") << QStringLiteral("月亮从云后面慢慢探出头来")
                                         << QStringList{"night", "clouds"} << QStringList{"day", "person"};
        QTest::newRow("animals, trees, a road")
            << QStringLiteral("小狗沿着路边的树跑远了") << QStringList{"animal", "road", "tree"}
            << QStringList{"person", "bird"};
        QTest::newRow("a crowd in the city")
            << QStringLiteral("城市的街道上人们撑着伞走过") << QStringList{"people", "city", "road", "rain"}
            << QStringList{"village"};
        QTest::newRow("nobody there") << QStringLiteral("山谷里没有人，只有风") << QStringList{"mountain"}
                                      << QStringList{"person", "people"};
        QTest::newRow("snow on the field") << QStringLiteral("大雪落满了田野") << QStringList{"snow", "field"}
                                           << QStringList{"rain", "clear"};
        QTest::newRow("fog in the forest") << QStringLiteral("森林里起了薄雾")
                                           << QStringList{"fog", "forest", "tree"} << QStringList{"clear"};
        QTest::newRow("a car, flowers, a rainbow")
            << QStringLiteral("汽车驶过开满野花的路，天边挂着彩虹")
            << QStringList{"vehicle", "flower", "road", "rainbow"} << QStringList{"person"};
        QTest::newRow("tears") << QStringLiteral("她哭着读完了信") << QStringList{"sad", "person"}
                               << QStringList{"happy"};
    }
    void aTextNamesItsScene()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        const QStringList names = Scene::read(text).names();
        for (const QString &name : present)
            QVERIFY2(
                names.contains(name), qPrintable(name + QStringLiteral(" missing from ") + names.join(' ')));
        for (const QString &name : absent)
            QVERIFY2(
                !names.contains(name), qPrintable(name + QStringLiteral(" wrongly in ") + names.join(' ')));
    }

    void aStoryKeepsItsSettingUntilTheTextMoves()
    {
        const Scene dawn = Scene::read(QStringLiteral("清晨，海边的渔村下着小雨"));
        const Scene next = Scene::read(QStringLiteral("一只鸟飞过"), &dawn);
        QCOMPARE(next.places, dawn.places);
        QCOMPARE(next.time, Scene::Time::Dawn);
        QCOMPARE(next.weather, Scene::Weather::Rain);
        QVERIFY(next.has(Scene::Bird));
        QVERIFY(!next.figures());
        const Scene stopped = Scene::read(QStringLiteral("雨停了"), &next);
        QCOMPARE(stopped.weather, Scene::Weather::Clear);
        QCOMPARE(stopped.places, dawn.places);
        const Scene moved = Scene::read(QStringLiteral("夜里，他回到房间"), &stopped);
        QVERIFY(moved.indoor());
        QVERIFY(!moved.at(Scene::Sea));
        QCOMPARE(moved.time, Scene::Time::Night);
        // A room in which the village is remembered, then the village outside.
        const Scene remembering = Scene::read(QStringLiteral("他坐在屋里，想起了村口的母亲"), &moved);
        QVERIFY(remembering.indoor());
        const Scene outside = Scene::read(QStringLiteral("月亮升起来了，村子安静地睡着了"), &remembering);
        QVERIFY(!outside.indoor());
        QVERIFY(outside.at(Scene::Village));
        QCOMPARE(outside.time, Scene::Time::Night);
    }

    // A first painting's face is already whole; face repair paints it more finely, so the two
    // differ where there is a face and nowhere else.
    void faceRepairChangesOnlyFaces_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("face");
        QTest::newRow("a girl") << QStringLiteral("少女站在海边") << true;
        QTest::newRow("a crowd indoors") << QStringLiteral("大家在客厅里聊天") << true;
        QTest::newRow("birds only") << QStringLiteral("一群鸟飞过海面") << false;
    }
    void faceRepairChangesOnlyFaces()
    {
        QFETCH(QString, text);
        QFETCH(bool, face);
        for (qint64 id = 1; id <= 7; ++id) {
            const auto found = m_catalogue.style(id);
            QVERIFY(found);
            const QJsonObject style = *found;
            const QImage first = Painter::paint(style, QSize(320, 180), text, 77, false);
            const QImage repaired = Painter::paint(style, QSize(320, 180), text, 77, true);
            QCOMPARE(first, Painter::paint(style, QSize(320, 180), text, 77, false));
            QCOMPARE(first == repaired, !face);
        }
    }
};

QTEST_MAIN(PainterSceneTest)
#include "PainterSceneTest.moc"
