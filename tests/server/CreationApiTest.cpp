/*
 * Runs the creation endpoints against one launched server and one guest token, obtained once in
 * initTestCase. The cases cover the tool config and catalogue shapes, voice samples, music, the
 * sensitive-word check and work submission. Media links in replies are followed with fetch, taking
 * only the URL's path, and the files are checked for content type and a minimum size. All cases
 * share one server, so works submitted earlier are still there; the queue case therefore compares
 * its two submissions with each other rather than with fixed numbers.
 */
#include "ApiCaller.h"
#include "ServerLauncher.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

// The creation catalogue, narration samples, music, the sensitive-word check and submission.
class CreationApiTest : public QObject
{
    Q_OBJECT

private:
    // Started once in initTestCase and reused by every case, so state such as queued works carries
    // from one case to the next.
    ServerLauncher m_server;
    // Set once in initTestCase; every post sends it.
    QString m_token;

    // Builds a new ApiCaller for each request against the launcher's current URL.
    ApiCaller::Reply post(const QString &path, const QJsonObject &body = {}) const
    {
        return ApiCaller(m_server.url()).post(path, body, m_token);
    }
    // The "texts" field is a string holding a compact JSON array, not an array. Each segment is
    // sent unflagged with an empty description.
    static QString textsOf(const QStringList &segments)
    {
        QJsonArray texts;
        for (const QString &segment : segments)
            texts << QJsonObject{{"text", segment}, {"is_sensitive", false}, {"description", ""}};
        return QString::fromUtf8(QJsonDocument(texts).toJson(QJsonDocument::Compact));
    }
    // A submission that is accepted as it stands; validation rows change or remove one key of it
    // to isolate one refusal.
    static QJsonObject submission()
    {
        return QJsonObject{{"texts",
                               textsOf({QStringLiteral("清晨的阳光洒在小镇的石板路上。"),
                                   QStringLiteral("面包店的香气飘满了整条街。")})},
            {"style_id", "2"}, {"commentator_id", "3"}, {"voice_speed", "1.2"}, {"bgm_id", "4"},
            {"size_id", "2"}, {"is_description", false}, {"is_subtitles", true}};
    }
    // Only the URL's path is fetched from the launcher's address, so the host in the reply does
    // not matter. A 200 status, the exact content type and at least minBytes are required.
    void checkFetch(const QString &url, const QByteArray &contentType, qsizetype minBytes) const
    {
        const ApiCaller::Reply file = ApiCaller(m_server.url()).fetch(QUrl(url).path());
        QCOMPARE(file.status, 200);
        QCOMPARE(file.contentType, contentType);
        QVERIFY2(file.body.size() >= minBytes, qPrintable(url));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        // Guest tokens are keyed by a name; "creator" is used only by this test.
        m_token = ApiCaller(m_server.url()).guestToken(QStringLiteral("creator"));
        QVERIFY(!m_token.isEmpty());
    }

    void toolConfigPointsAtAPlayableDemo()
    {
        const ApiCaller::Reply reply = post(QStringLiteral("/api/tool/config"));
        QCOMPARE(reply.code(), 10000);
        const QString url
            = reply.data().toObject().value("video").toObject().value("video_demo_url").toString();
        QVERIFY(url.endsWith(QLatin1String(".mp4")));
        // The demo must be a real file of at least 10000 bytes served as video/mp4, not just a
        // link.
        checkFetch(url, "video/mp4", 10000);
    }

    void catalogueHasTheDocumentedShape()
    {
        // 200 is above every list's length, so whole lists come back; the call at the end uses 2
        // to check the cap.
        const ApiCaller::Reply reply = post(QStringLiteral("/api/video/config"), {{"limgi", 200}});
        QCOMPARE(reply.code(), 10000);
        const QJsonObject data = reply.data().toObject();
        const QJsonArray styles = data.value("styles").toArray();
        const QJsonArray sizes = data.value("sizes").toArray();
        const QJsonArray voices = data.value("commentators").toArray();
        QVERIFY(styles.size() >= 6);
        QCOMPARE(sizes.size(), 4);
        QVERIFY(voices.size() >= 6);
        // Summing is_default over a list gives 1 when exactly one entry is marked 1 and the rest
        // 0; the counter is reset before the sizes and the voices.
        int defaults = 0;
        for (const QJsonValue &v : styles) {
            const QJsonObject s = v.toObject();
            QVERIFY(s.value("style_id").isDouble());
            QVERIFY(!s.value("style_name").toString().isEmpty());
            QVERIFY(s.value("is_default").isDouble());
            defaults += s.value("is_default").toInt();
        }
        QCOMPARE(defaults, 1);
        checkFetch(styles.first().toObject().value("style_icon").toString(), "image/png", 1000);
        QStringList labels;
        defaults = 0;
        for (const QJsonValue &v : sizes) {
            const QJsonObject s = v.toObject();
            labels << s.value("size").toString();
            QVERIFY(s.value("width").toDouble() > 0 && s.value("height").toDouble() > 0);
            defaults += s.value("is_default").toInt();
        }
        QCOMPARE(defaults, 1);
        // Size order is fixed, not just the set of labels.
        QCOMPARE(labels, (QStringList{"9:16", "16:9", "1:1", "3:4"}));
        defaults = 0;
        for (const QJsonValue &v : voices) {
            const QJsonObject c = v.toObject();
            QVERIFY(c.value("commentator_id").isDouble());
            // Every voice's default speed is the string "1.0", not a number.
            QCOMPARE(c.value("voice_speed").toString(), QStringLiteral("1.0"));
            QVERIFY(c.value("is_default").isDouble());
            defaults += c.value("is_default").toInt();
        }
        QCOMPARE(defaults, 1);
        // Only that the avatar decodes as an image is checked, not its content type.
        const QImage avatar = QImage::fromData(
            ApiCaller(m_server.url())
                .fetch(QUrl(voices.first().toObject().value("commentator_avatar").toString()).path())
                .body);
        QVERIFY(!avatar.isNull());

        const QJsonObject limited
            = post(QStringLiteral("/api/video/config"), {{"limgi", 2}}).data().toObject();
        QCOMPARE(limited.value("styles").toArray().size(), 2);
        QCOMPARE(limited.value("commentators").toArray().size(), 2);
    }

    void voiceSamplesDifferByVoiceAndSpeed()
    {
        QByteArray previous;
        // Voice 1 and then voice 4 at the same speed, then voice 4 faster. Each sample is compared
        // only with the one before it, so the first change tests the voice and the second the
        // speed.
        const QList<std::pair<int, QString>> asks{{1, "1.0"}, {4, "1.0"}, {4, "2.0"}};
        for (const auto &[voice, speed] : asks) {
            const ApiCaller::Reply reply = post(QStringLiteral("/api/video/voiceDemo"),
                {{"voice_speed", speed}, {"commentator_id", QString::number(voice)}});
            QCOMPARE(reply.code(), 10000);
            const QString url = reply.data().toObject().value("voice_url").toString();
            const ApiCaller::Reply sample = ApiCaller(m_server.url()).fetch(QUrl(url).path());
            QCOMPARE(sample.status, 200);
            QCOMPARE(sample.contentType, QByteArray("audio/mpeg"));
            // A sample of at least 5000 bytes rules out an empty or placeholder file.
            QVERIFY(sample.body.size() > 5000);
            QVERIFY(sample.body != previous);
            previous = sample.body;
        }
    }

    void voiceSampleRefusesBadAsks_data()
    {
        QTest::addColumn<QJsonObject>("body");
        // Commentator 0 means no narration, so there is nothing to sample, and it is refused like
        // an unknown id.
        QTest::newRow("no narration") << QJsonObject{{"voice_speed", "1.0"}, {"commentator_id", "0"}};
        QTest::newRow("unknown voice") << QJsonObject{{"voice_speed", "1.0"}, {"commentator_id", "999"}};
        QTest::newRow("speed too fast") << QJsonObject{{"voice_speed", "9.0"}, {"commentator_id", "1"}};
        QTest::newRow("speed not a number") << QJsonObject{{"voice_speed", "fast"}, {"commentator_id", "1"}};
    }
    void voiceSampleRefusesBadAsks()
    {
        QFETCH(QJsonObject, body);
        const ApiCaller::Reply reply = post(QStringLiteral("/api/video/voiceDemo"), body);
        // Each bad ask is refused with 40000 and a non-empty message.
        QCOMPARE(reply.code(), 40000);
        QVERIFY(!reply.json.value("message").toString().isEmpty());
    }

    void musicTracksAreRealAudio()
    {
        const ApiCaller::Reply reply = post(QStringLiteral("/api/video/bgm"), {{"limit", 200}});
        QCOMPARE(reply.code(), 10000);
        // The track list sits one level deeper, under data.data.
        const QJsonArray tracks = reply.data().toObject().value("data").toArray();
        QVERIFY(tracks.size() >= 8);
        for (const QJsonValue &v : tracks) {
            const QJsonObject t = v.toObject();
            QVERIFY(t.value("bgm_id").isDouble());
            QVERIFY(!t.value("bgm_name").toString().isEmpty());
            QVERIFY(t.value("bgm_duration").isDouble());
            QVERIFY(t.value("bgm_duration").toInt() >= 30);
        }
        const QJsonObject first = tracks.first().toObject();
        // 96 kbit/s: about 12 kB per second of music.
        checkFetch(
            first.value("bgm_url").toString(), "audio/mpeg", first.value("bgm_duration").toInt() * 10000);
        checkFetch(first.value("bgm_icon").toString(), "image/png", 1000);
        // A limit of 3 returns exactly 3 tracks, so the limit truncates the list.
        QCOMPARE(post(QStringLiteral("/api/video/bgm"), {{"limit", 3}})
                     .data()
                     .toObject()
                     .value("data")
                     .toArray()
                     .size(),
            3);
    }

    void sensitiveWordsAreReportedByIndex()
    {
        // The second and fourth texts each carry listed words; the first and third carry none.
        const QStringList texts{QStringLiteral("今天天气很好，我们去公园散步。"),
            QStringLiteral("他沉迷赌博，还参与了诈骗。"), QStringLiteral("平平安安的一天。"),
            QStringLiteral("远离毒品，珍爱生命。")};
        const ApiCaller::Reply reply
            = post(QStringLiteral("/api/video/checkSensitiveWords"), {{"texts", textsOf(texts)}});
        QCOMPARE(reply.code(), 10000);
        const QJsonArray results = reply.data().toArray();
        // One result per segment, in the same order as sent.
        QCOMPARE(results.size(), 4);
        const QList<bool> flags{false, true, false, true};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(results.at(i).toObject().value("is_sensitive").toBool(), flags.at(i));
        // Words are listed in the order they occur in the text, and a clean segment gets an empty
        // list rather than no key.
        QCOMPARE(results.at(1).toObject().value("words").toArray(), (QJsonArray{"赌博", "诈骗"}));
        QCOMPARE(results.at(0).toObject().value("words").toArray(), QJsonArray());
        // An unparseable "texts" string is refused; an empty array is a valid ask and yields no
        // results.
        QCOMPARE(
            post(QStringLiteral("/api/video/checkSensitiveWords"), {{"texts", "not json"}}).code(), 40000);
        QCOMPARE(
            post(QStringLiteral("/api/video/checkSensitiveWords"), {{"texts", "[]"}}).data().toArray().size(),
            0);
    }

    // Spaces, invisible characters and traditional forms do not hide a word; each word comes back
    // as it is written, so that the client can mark it in the text.
    void sensitiveVariantsAreFound_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("space") << QStringLiteral("他在赌 博。") << QStringList{QStringLiteral("赌 博")};
        QTest::newRow("traditional") << QStringLiteral("他沉迷賭博。") << QStringList{QStringLiteral("賭博")};
        QTest::newRow("zero-width space")
            << QStringLiteral("赌\u200b博") << QStringList{QStringLiteral("赌\u200b博")};
        QTest::newRow("ideographic space")
            << QStringLiteral("远离毒\u3000品") << QStringList{QStringLiteral("毒\u3000品")};
        QTest::newRow("tab and joiners")
            << QStringLiteral("诈\t\u200c\u200d骗犯") << QStringList{QStringLiteral("诈\t\u200c\u200d骗")};
        QTest::newRow("word joiner and byte-order mark")
            << QStringLiteral("\ufeff洗\u2060钱\ufeff") << QStringList{QStringLiteral("洗\u2060钱")};
        QTest::newRow("line break and traditional")
            << QStringLiteral("代開\n發票") << QStringList{QStringLiteral("代開\n發票")};
        QTest::newRow("two ways in one text")
            << QStringLiteral("賭博和赌博，人體器官。")
            << QStringList{QStringLiteral("賭博"), QStringLiteral("赌博"), QStringLiteral("人體器官")};
        // Both characters of a listed word are present but separated by other text, so there is no
        // match.
        QTest::newRow("clean: characters apart") << QStringLiteral("他赌气之后去了博物馆。") << QStringList();
        QTest::newRow("clean: single traditional characters")
            << QStringLiteral("賭氣的孩子開心地笑了。") << QStringList();
        // The spaced characters are a shorter piece of the word that the line-break row finds, so
        // they report nothing.
        QTest::newRow("clean: part of a phrase") << QStringLiteral("请 开 发 票。") << QStringList();
        // Punctuation is not skipped the way whitespace and invisible characters are.
        QTest::newRow("clean: punctuation between") << QStringLiteral("毒，品尝一下？") << QStringList();
    }
    void sensitiveVariantsAreFound()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, words);
        const ApiCaller::Reply reply
            = post(QStringLiteral("/api/video/checkSensitiveWords"), {{"texts", textsOf({text})}});
        QCOMPARE(reply.code(), 10000);
        const QJsonObject result = reply.data().toArray().first().toObject();
        // The flag is true exactly when at least one word is expected.
        QCOMPARE(result.value("is_sensitive").toBool(), !words.isEmpty());
        QCOMPARE(result.value("words").toArray(), QJsonArray::fromStringList(words));
        // Each reported word is a substring of the original text, separators included, so it can
        // be located as written.
        for (const QString &word : std::as_const(words))
            QVERIFY(text.contains(word));
        // A submission is checked the same way (and refused before anything is stored).
        if (!words.isEmpty()) {
            QJsonObject body = submission();
            // The flagged text is placed second, behind a clean segment, so the whole submission
            // is checked and not just its first segment.
            body.insert("texts", textsOf({QStringLiteral("一段正常的文字。"), text}));
            const ApiCaller::Reply refused = post(QStringLiteral("/api/video/worksSubmit"), body);
            // A sensitive submission gets its own code, distinct from the 40000 for malformed
            // fields, and the message names the first word found.
            QCOMPARE(refused.code(), 40031);
            QVERIFY2(refused.json.value("message").toString().contains(words.first()),
                qPrintable(refused.json.value("message").toString()));
        }
    }

    void submissionIsValidated_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<int>("code");
        QTest::newRow("texts not json") << "texts" << QJsonValue("{broken") << 40000;
        QTest::newRow("texts empty list") << "texts" << QJsonValue("[]") << 40000;
        QTest::newRow("blank segment") << "texts" << QJsonValue(textsOf({"好的开头。", "   "})) << 40000;
        // One segment of 150 units is one over the per-segment limit that the next case shows 149
        // passing.
        QTest::newRow("segment of 150")
            << "texts" << QJsonValue(textsOf({QString(150, QChar(0x4e00))})) << 40000;
        // 41 segments of 149 units are 6109 units in total. Each segment passes alone, so only the
        // total limit refuses this.
        QTest::newRow("narration over 6000 characters")
            << "texts" << QJsonValue(textsOf(QStringList(41, QString(149, QChar(0x4e00))))) << 40000;
        QTest::newRow("sensitive segment")
            << "texts" << QJsonValue(textsOf({"一段正常的文字。", "这里有人在贩毒。"})) << 40031;
        QTest::newRow("unknown style") << "style_id" << QJsonValue("99") << 40000;
        // A non-numeric id is refused by validation like an unknown id.
        QTest::newRow("style not a number") << "style_id" << QJsonValue("1; DROP TABLE works") << 40000;
        QTest::newRow("unknown voice") << "commentator_id" << QJsonValue(77) << 40000;
        QTest::newRow("bad speed") << "voice_speed" << QJsonValue("0.1") << 40000;
        QTest::newRow("unknown music") << "bgm_id" << QJsonValue("42") << 40000;
        QTest::newRow("unknown size") << "size_id" << QJsonValue("5") << 40000;
        QTest::newRow("subtitles not a flag") << "is_subtitles" << QJsonValue("maybe") << 40000;
        // A null value marks a key to remove rather than to set.
        QTest::newRow("description missing") << "is_description" << QJsonValue() << 40000;
    }
    void submissionIsValidated()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(int, code);
        QJsonObject body = submission();
        // Because null means removal, no row can send an explicit JSON null.
        if (value.isNull())
            body.remove(key);
        else
            body.insert(key, value);
        const ApiCaller::Reply reply = post(QStringLiteral("/api/video/worksSubmit"), body);
        QCOMPARE(reply.code(), code);
        QVERIFY(!reply.json.value("message").toString().isEmpty());
    }

    void segmentOf149CodeUnitsIsAccepted()
    {
        QJsonObject body = submission();
        // Lengths are UTF-16 code units: 149 pass; 148 characters and one emoji are 150 units and fail.
        body.insert("texts", textsOf({QString(149, QChar(0x4e00))}));
        QCOMPARE(post(QStringLiteral("/api/video/worksSubmit"), body).code(), 10000);
        body.insert("texts", textsOf({QString(148, QChar(0x4e00)) + QString::fromUtf8("😀")}));
        QCOMPARE(post(QStringLiteral("/api/video/worksSubmit"), body).code(), 40000);
    }

    void queueFiguresComeFromTheQueue()
    {
        // Two identical submissions back to back; the second must land directly behind the first.
        const ApiCaller::Reply first = post(QStringLiteral("/api/video/worksSubmit"), submission());
        const ApiCaller::Reply second = post(QStringLiteral("/api/video/worksSubmit"), submission());
        QCOMPARE(first.code(), 10000);
        QCOMPARE(second.code(), 10000);
        const QJsonObject a = first.data().toObject();
        const QJsonObject b = second.data().toObject();
        QVERIFY(a.value("wait_work_num").isDouble());
        QVERIFY(a.value("pre_finished_second").isDouble());
        // Earlier cases may have left works queued, so only the difference of one is checked.
        QCOMPARE(b.value("wait_work_num").toInt(), a.value("wait_work_num").toInt() + 1);
        // The estimated wait grows with the position in the queue.
        QVERIFY(b.value("pre_finished_second").toInt() > a.value("pre_finished_second").toInt());

        // The list comes newest first, so its first entry is the second submission.
        const QJsonArray works = post(QStringLiteral("/api/video/works"), {{"limit", 300}})
                                     .data()
                                     .toObject()
                                     .value("data")
                                     .toArray();
        QVERIFY(works.size() >= 2);
        const QJsonObject newest = works.first().toObject();
        QCOMPARE(newest.value("work_id"), b.value("work_id"));
        // A work just queued has status 0 and no video URL yet. The boolean subtitles flag comes
        // back as the integer 1.
        QCOMPARE(newest.value("status").toInt(), 0);
        // The list reports the same queue position the submit reply gave.
        QCOMPARE(newest.value("wait_work_num").toInt(), b.value("wait_work_num").toInt());
        QCOMPARE(newest.value("is_subtitles").toInt(), 1);
        QCOMPARE(newest.value("video_url").toString(), QString());

        const QString devPage
            = QString::fromUtf8(ApiCaller(m_server.url()).fetch(QStringLiteral("/dev/")).body);
        // The dev page shows the queued label, so it reads the same queue as the API.
        QVERIFY(devPage.contains(QStringLiteral("排队中")));

        // Deleting the work succeeds once.
        QCOMPARE(post(QStringLiteral("/api/video/worksDelete"),
                     {{"work_id", QString::number(b.value("work_id").toInteger())}})
                     .code(),
            10000);
        // A second delete of the same id gets 40004, because the work no longer exists.
        QCOMPARE(post(QStringLiteral("/api/video/worksDelete"),
                     {{"work_id", QString::number(b.value("work_id").toInteger())}})
                     .code(),
            40004);
    }
};

QTEST_GUILESS_MAIN(CreationApiTest)
#include "CreationApiTest.moc"
