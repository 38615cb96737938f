/*
 * Checks Scene::read and Painter::paint against tables of short story sentences. The tests cover
 * which names, plan fields and figure counts a text yields, and how place, time and weather pass
 * from one shot to the next when the previous Scene is handed in. They also cover where painted
 * things fall in the frame and what face repair changes. Most tests are data-driven: a _data slot
 * fills rows, and the matching slot reads them with QFETCH and compares. The catalogue member must
 * be valid before the face test takes styles from it, which initTestCase checks first.
 */
#include "Painter.h"
#include "Scene.h"
#include "SeedCatalogue.h"

#include <QImage>
#include <QJsonArray>
#include <QtTest>

#include <cstring>
#include <optional>

// What the painter draws for a shot's text: the scene read from the word tables (the things it
// names and how many, place, time, weather with its denials and endings, mood), carried from
// shot to shot, and the faces a first painting and a face repair give.
class PainterSceneTest : public QObject
{
    Q_OBJECT

    SeedCatalogue m_catalogue;

private slots:
    // Checked first because faceRepairChangesOnlyFaces takes styles 1 to 7 from the catalogue.
    void initTestCase() { QVERIFY(m_catalogue.isValid()); }

    void aTextNamesItsScene_data()
    {
        // Rows list names that must appear and names that must not. Names in neither list are not
        // checked, so a text may yield more.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("sky, a bird, the sea; nobody")
            << QStringLiteral("天空中白云飘过，一只鸟飞向远方的大海")
            << QStringList{"bird", "clouds", "sea", "day", "clear"}
            << QStringList{"person", "people", "indoor", "rain"};
        // Denials and endings decide the weather: rain that stopped, did not fall, or gave way to
        // a clear dawn must read clear, while rain that goes on without stopping stays rain.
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
        QTest::newRow("trees, a road") << QStringLiteral("小狗沿着路边的树跑远了")
                                       << QStringList{"road", "tree"} << QStringList{"person", "bird"};
        QTest::newRow("a crowd in the city")
            << QStringLiteral("城市的街道上人们撑着伞走过") << QStringList{"people", "city", "road", "rain"}
            << QStringList{"village"};
        // A denied person must drop both person and people while the place is still read.
        QTest::newRow("nobody there") << QStringLiteral("山谷里没有人，只有风") << QStringList{"mountain"}
                                      << QStringList{"person", "people"};
        QTest::newRow("snow on the field") << QStringLiteral("大雪落满了田野") << QStringList{"snow", "field"}
                                           << QStringList{"rain", "clear"};
        QTest::newRow("fog in the forest") << QStringLiteral("森林里起了薄雾")
                                           << QStringList{"fog", "forest", "tree"} << QStringList{"clear"};
        QTest::newRow("flowers, a rainbow")
            << QStringLiteral("汽车驶过开满野花的路，天边挂着彩虹")
            << QStringList{"flower", "road", "rainbow"} << QStringList{"person"};
        QTest::newRow("tears") << QStringLiteral("她哭着读完了信") << QStringList{"sad", "person"}
                               << QStringList{"happy"};
    }
    void aTextNamesItsScene()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        // Read with no previous scene, so nothing is carried in.
        const QStringList names = Scene::read(text).names();
        for (const QString &name : present)
            QVERIFY2(
                names.contains(name), qPrintable(name + QStringLiteral(" missing from ") + names.join(' ')));
        for (const QString &name : absent)
            QVERIFY2(
                !names.contains(name), qPrintable(name + QStringLiteral(" wrongly in ") + names.join(' ')));
    }

    // The plan of one shot after another: what it names and how many, where, when, the weather.
    // Each row's text follows the row's `before` text in one story (none when empty).
    void thePlanOfAShot_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("subjects");
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("weather");
        // One row per entry. Subjects are word:count pairs joined by single spaces in plan order,
        // and an empty string means no subjects.
        struct Case
        {
            const char *name;
            // An empty before means the row's text opens a story.
            const char16_t *before;
            const char16_t *text;
            const char *subjects;
            const char *place;
            const char *time;
            const char *weather;
        };
        // clang-format off
        const Case cases[] = {
            {"an umbrella in the street", u"", u"女孩撑着雨伞走在街上", "女孩:1 雨伞:1", "city", "day", "clear"},
            {"eight candles on a cake", u"", u"桌上摆着生日蛋糕，插着八根蜡烛", "生日蛋糕:1 蜡烛:8", "room", "day", "clear"},
            {"a tabby on the windowsill is a cat indoors", u"", u"一只花猫趴在窗台上睡觉", "花猫:1", "room", "day",
                "clear"},
            {"a snowy mountain is no snowfall", u"", u"远处的雪山在阳光下闪闪发光", "", "mountain", "day", "clear"},
            {"snow lying on the ground at noon", u"下了一夜大雪", u"中午，阳光照在雪地上", "", "outdoors", "day",
                "clear"},
            {"geese in a V are no person", u"", u"一群大雁排成人字形向南飞去", "大雁:5", "outdoors", "day", "clear"},
            {"overnight is no night", u"春天的早晨，院子里很安静", u"一夜之间，院子里的桃花全开了", "院子:1 桃花:1",
                "outdoors", "dawn", "clear"},
            {"day and night is no night", u"", u"工人们夜以继日地修路", "工人:3 路:1", "outdoors", "day", "clear"},
            {"a party of five", u"", u"我们一行五人走进了森林", "人:5 森林:1", "forest", "day", "clear"},
            {"old people are several", u"", u"老人们坐在大树下下棋", "老人:3 大树:1", "outdoors", "day", "clear"},
            {"no rain", u"", u"今天没有下雨，孩子们在院子里玩", "孩子们:3 院子:1", "outdoors", "day", "clear"},
            {"the rain stopped", u"窗外下着雨", u"雨停了，她走出了家门", "她:1 家门:1", "outdoors", "day", "clear"},
            {"a postman on a bicycle", u"", u"邮递员骑着自行车来到村口", "邮递员:1 自行车:1 村口:1", "village", "day",
                "clear"},
            {"five squirrels", u"", u"五只松鼠在松树上跳来跳去", "松鼠:5 松树:1", "outdoors", "day", "clear"},
            {"fire and tea in a hut", u"", u"山里的木屋中，壁炉里燃着炉火，桌上放着一杯热茶", "壁炉:1 炉火:1 热茶:1",
                "room", "day", "clear"},
            {"no bird at all", u"", u"天空中没有鸟，只有一只风筝", "风筝:1", "outdoors", "day", "clear"},
            {"a market in the fog, a fishing net", u"", u"清晨的集市笼罩在薄雾里，渔夫在补渔网",
                "集市:1 渔夫:1 渔网:1", "outdoors", "dawn", "fog"},
            {"the sun rises after the fog", u"清晨，湖面上笼罩着一层薄雾", u"太阳升起来了，一只小鸟在枝头唱歌",
                "小鸟:1 枝:1", "lake", "dawn", "clear"},
            {"lamps at night in the city", u"", u"夜晚，城市的街道上亮起了路灯", "街道:1 路灯:1", "city", "night",
                "clear"},
            {"a road leads out of the room", u"夜里，他坐在屋里", u"第二天一早，他走上了小路", "他:1 路:1",
                "outdoors", "dawn", "clear"},
            {"a letter, not trust", u"", u"我相信她会给我写信", "我:1 她:1 信:1", "outdoors", "day", "clear"},
        };
        // clang-format on
        for (const Case &c : cases) {
            // The texts are UTF-16 literals, read with fromUtf16. Subjects are UTF-8, and place,
            // time and weather are ASCII. For example, the candles row expects the cake with count
            // 1 and the candles with count 8.
            QTest::newRow(c.name) << QString::fromUtf16(c.before) << QString::fromUtf16(c.text)
                                  << QString::fromUtf8(c.subjects) << QString::fromLatin1(c.place)
                                  << QString::fromLatin1(c.time) << QString::fromLatin1(c.weather);
        }
    }
    void thePlanOfAShot()
    {
        QFETCH(QString, before);
        QFETCH(QString, text);
        QFETCH(QString, subjects);
        QFETCH(QString, place);
        QFETCH(QString, time);
        QFETCH(QString, weather);
        const Scene first = Scene::read(before);
        // The earlier text is always read, but the result is handed in only when that text is
        // non-empty; otherwise the row's text is read alone.
        const Scene scene = Scene::read(text, before.isEmpty() ? nullptr : &first);
        const QJsonObject plan = scene.plan();
        QStringList read;
        // Each subject becomes word:count, e.g. a word with count 8 gives "word:8", and a missing
        // count reads as 0. The joined string must match exactly, so order and any extra subject
        // matter.
        for (const QJsonValue &subject : plan.value(QStringLiteral("subjects")).toArray()) {
            read << QStringLiteral("%1:%2").arg(subject[QStringLiteral("word")].toString(),
                QString::number(subject[QStringLiteral("count")].toInt()));
        }
        QCOMPARE(read.join(QLatin1Char(' ')), subjects);
        QCOMPARE(plan.value(QStringLiteral("place")).toString(), place);
        QCOMPARE(plan.value(QStringLiteral("time")).toString(), time);
        QCOMPARE(plan.value(QStringLiteral("weather")).toString(), weather);
    }

    // How many figures stand in the picture for the people a text names.
    void figuresForPeople_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("figures");
        // Each row fixes the count for one text: a denial gives 0, "five people" gives 5, a plural
        // group gives 3, and twelve people are held to 5.
        QTest::newRow("nobody") << QStringLiteral("山谷里没有人") << 0;
        QTest::newRow("he and she") << QStringLiteral("他和她在河边散步") << 2;
        QTest::newRow("a party of five") << QStringLiteral("我们一行五人出发了") << 5;
        QTest::newRow("old people") << QStringLiteral("老人们在晒太阳") << 3;
        QTest::newRow("everybody is one group") << QStringLiteral("大家唱起歌，每个人都笑了") << 3;
        QTest::newRow("a farewell is no denial") << QStringLiteral("我们告别老人") << 4;
        QTest::newRow("don't go") << QStringLiteral("别让孩子们走远") << 3;
        QTest::newRow("a crowd, at most five") << QStringLiteral("十二个人站在门口") << 5;
        QTest::newRow("a postman") << QStringLiteral("邮递员来了") << 1;
    }
    void figuresForPeople()
    {
        QFETCH(QString, text);
        QFETCH(int, figures);
        // Only the text decides; no earlier scene is passed.
        QCOMPARE(Scene::read(text).figureCount(), figures);
    }

    // Weather lasts into the next shot only; place and time last until the text names new ones.
    void whatCarriesOver()
    {
        // Six shots are read in a chain. Fog lasts into the dog shot and clears in the third.
        // Place and time hold until the fourth text names evening and a room. Snow from the fifth
        // lasts into the last.
        const QStringList story{QStringLiteral("清晨，小镇笼罩在薄雾里"), QStringLiteral("一只狗在路上跑"),
            QStringLiteral("几个孩子在玩"), QStringLiteral("傍晚，他们回到屋里"),
            QStringLiteral("窗外下起了雪"), QStringLiteral("猫在睡觉")};
        // Empty before the first text, so that text is read with nullptr; each later read takes
        // the previous scene.
        std::optional<Scene> scene;
        QStringList seen;
        for (const QString &text : story) {
            // The call's arguments are evaluated before the assignment, so read works from the
            // previous scene before it is replaced.
            scene = Scene::read(text, scene ? &*scene : nullptr);
            seen << QStringLiteral("%1/%2/%3")
                        .arg(scene->placeName(), scene->timeName(), scene->weatherName());
        }
        QCOMPARE(seen,
            (QStringList{"village/dawn/fog", "village/dawn/fog", "village/dawn/clear", "room/dusk/clear",
                "room/dusk/snow", "room/dusk/snow"}));
    }

    void aStoryKeepsItsSettingUntilTheTextMoves()
    {
        // Dawn, a fishing village and light rain. The bird shot names none of these, so all three
        // carry over, and no figure appears.
        const Scene dawn = Scene::read(QStringLiteral("清晨，海边的渔村下着小雨"));
        const Scene next = Scene::read(QStringLiteral("一只鸟飞过"), &dawn);
        QCOMPARE(next.places, dawn.places);
        QCOMPARE(next.time, Scene::Time::Dawn);
        QCOMPARE(next.weather, Scene::Weather::Rain);
        QVERIFY(next.has(Scene::Bird));
        QVERIFY(!next.figures());
        // The rain stopping clears the weather, while the places stay those of the first shot.
        const Scene stopped = Scene::read(QStringLiteral("雨停了"), &next);
        QCOMPARE(stopped.weather, Scene::Weather::Clear);
        QCOMPARE(stopped.places, dawn.places);
        // Night and a room: the scene turns indoor, and the sea is no longer a place.
        const Scene moved = Scene::read(QStringLiteral("夜里，他回到房间"), &stopped);
        QVERIFY(moved.indoor());
        QVERIFY(!moved.at(Scene::Sea));
        QCOMPARE(moved.time, Scene::Time::Night);
        // A room in which the village is remembered, then the village outside.
        const Scene remembering = Scene::read(QStringLiteral("他坐在屋里，想起了村口的母亲"), &moved);
        QVERIFY(remembering.indoor());
        // The moon and the village in the next text move the scene outside to the village, and the
        // time stays night.
        const Scene outside = Scene::read(QStringLiteral("月亮升起来了，村子安静地睡着了"), &remembering);
        QVERIFY(!outside.indoor());
        QVERIFY(outside.at(Scene::Village));
        QCOMPARE(outside.time, Scene::Time::Night);
    }

    // What the text names stands above the band the subtitles take in either frame shape (0.86
    // to 0.94 of the video's height, which shows 1/1.08 of the picture and glides over it): a
    // painting with the thing differs from one without it only above that band.
    void thingsStandAboveTheSubtitles_data()
    {
        QTest::addColumn<QString>("text");
        // Each row's text adds one thing to the baseline text painted alone, so the rows that
        // differ between the two paintings are where that thing was drawn.
        QTest::newRow("a cat") << QStringLiteral("草地上有一只猫");
        QTest::newRow("five squirrels") << QStringLiteral("草地上有五只松鼠");
        QTest::newRow("a car") << QStringLiteral("草地上停着一辆汽车");
        QTest::newRow("five people") << QStringLiteral("我们一行五人走在草地上");
        QTest::newRow("a girl with an umbrella") << QStringLiteral("草地上，女孩撑着雨伞");
    }
    void thingsStandAboveTheSubtitles()
    {
        QFETCH(QString, text);
        const QJsonObject plain{{QStringLiteral("texture"), QString()}};
        // Both a landscape 320x180 frame and a portrait 180x320 frame are checked.
        for (const QSize size : {QSize(320, 180), QSize(180, 320)}) {
            // Same plain style, same number 5 and no face repair in both calls, so only the text
            // differs.
            const QImage empty = Painter::paint(plain, size, QStringLiteral("草地上"), 5, false);
            const QImage drawn = Painter::paint(plain, size, text, 5, false);
            int lowest = -1;
            for (int y = 0; y < size.height(); ++y) {
                // Compares each row byte for byte and keeps the lowest row that differs.
                if (std::memcmp(empty.constScanLine(y), drawn.constScanLine(y), empty.bytesPerLine()) != 0)
                    lowest = y;
            }
            QVERIFY2(lowest >= 0, "nothing was drawn");
            // 0.796 is 0.86 / 1.08 rounded down: with the video showing 1/1.08 of the picture, the
            // band's top can lie as high as about 0.7963 of the picture. For 180 rows the lowest
            // change must be row 143 or above, and for 320 rows, row 254 or above.
            QVERIFY2(lowest < size.height() * 0.796,
                qPrintable(QStringLiteral("drawn down to row %1 of %2").arg(lowest).arg(size.height())));
        }
    }

    // A first painting's face is already whole; face repair paints it more finely, so the two
    // differ where there is a face and nowhere else.
    void faceRepairChangesOnlyFaces_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("face");
        // The first two rows name a person or a crowd, which count as faces; the last names only
        // birds.
        QTest::newRow("a girl") << QStringLiteral("少女站在海边") << true;
        QTest::newRow("a crowd indoors") << QStringLiteral("大家在客厅里聊天") << true;
        QTest::newRow("birds only") << QStringLiteral("一群鸟飞过海面") << false;
    }
    void faceRepairChangesOnlyFaces()
    {
        QFETCH(QString, text);
        QFETCH(bool, face);
        // Every style id from 1 to 7 is tried, always with the same number 77.
        for (qint64 id = 1; id <= 7; ++id) {
            const auto found = m_catalogue.style(id);
            QVERIFY(found);
            const QJsonObject style = *found;
            const QImage first = Painter::paint(style, QSize(320, 180), text, 77, false);
            const QImage repaired = Painter::paint(style, QSize(320, 180), text, 77, true);
            // Painting twice without repair gives identical images, so any difference after repair
            // comes from repair alone.
            QCOMPARE(first, Painter::paint(style, QSize(320, 180), text, 77, false));
            // Repair must change the picture exactly when the text has a face, and leave it
            // identical otherwise.
            QCOMPARE(first == repaired, !face);
        }
    }
};

QTEST_MAIN(PainterSceneTest)
#include "PainterSceneTest.moc"
