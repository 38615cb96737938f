/*
 * Tests the storyboard API of a finished work: listing its shots and candidate pictures,
 * repainting, choosing, deleting and restoring pictures, editing text, re-assembling, and deleting
 * works and accounts. Each test has `produced` submit texts under a fresh guest and wait until the
 * service has made the work, keeping the work's shot ids in a `Work`. Every call then goes through
 * `api()`, which builds a new caller from the service's current address so that calls made after a
 * restart reach it. Candidate pictures are painted in the background, so tests that repaint wait
 * with `painted` before looking at the results. Some tests stop or restart the shared service, and
 * later tests use whatever state it has after that.
 */
#include "ApiCaller.h"
#include "ServerLauncher.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QtTest>

// A produced work's storyboard: shots, candidate pictures, choosing, deleting and restoring
// shots, repaints, text edits and re-assembly. Works are submitted and made by the service's
// own line, at a quarter of the catalogue's sizes to keep the run short.
class RefineApiTest : public QObject
{
    Q_OBJECT

private:
    // Started once for all tests. Only the media scale is set, so the default number of workers
    // makes the works.
    ServerLauncher m_server{{QStringLiteral("--media-scale"), QStringLiteral("0.25")}};

    // What a test needs to reach one produced work: its owner's session, the work and its shots.
    struct Work
    {
        QString token;
        // Stays 0 only if the submit reply carried no work id.
        qint64 workId = 0;
        // The `detail_id` of each shot in list order. It stays empty unless the work reached
        // status 2.
        QList<qint64> frames;
    };

    // A new caller on each use picks up the port the service is listening on at that moment.
    ApiCaller api() const { return ApiCaller(m_server.url()); }

    // Returns an empty object when the work is not listed, for example after it is deleted.
    QJsonObject workItem(const Work &work) const
    {
        const QJsonArray works = api()
                                     .post(QStringLiteral("/api/video/works"), {{"limit", 300}}, work.token)
                                     .data()
                                     .toObject()
                                     .value("data")
                                     .toArray();
        for (const QJsonValue &item : works) {
            if (item.toObject().value("work_id").toInteger() == work.workId)
                return item.toObject();
        }
        return QJsonObject();
    }
    // Waits until the line has finished (or failed) the work; returns its status.
    int finished(const Work &work, int timeoutMs = 60000) const
    {
        int status = -1;
        QDeadlineTimer deadline(timeoutMs);
        do {
            status = workItem(work).value("status").toInt(-1);
            if (status == 2 || status == 3)
                break;
            QTest::qWait(50);
        } while (!deadline.hasExpired());
        return status;
    }
    // Waits until every picture of the shot is painted.
    bool painted(const Work &work, qint64 frameId) const
    {
        QDeadlineTimer deadline(30000);
        do {
            bool all = true;
            for (const QJsonValue &item : candidates(work, frameId))
                all = all && item.toObject().value("painting_status").toInt() == 2;
            if (all)
                return true;
            QTest::qWait(30);
        } while (!deadline.hasExpired());
        return false;
    }

    // A signed-in user with one submitted work, made by the line.
    Work produced(const QString &touristId, const QStringList &texts, int sizeId = 2)
    {
        Work work;
        work.token = api().guestToken(touristId);
        QJsonArray segments;
        for (const QString &text : texts)
            segments << QJsonObject{{"text", text}, {"is_sensitive", false}, {"description", ""}};
        const ApiCaller::Reply submitted = api().post(QStringLiteral("/api/video/worksSubmit"),
            {{"texts", QString::fromUtf8(QJsonDocument(segments).toJson(QJsonDocument::Compact))},
                {"style_id", "3"}, {"commentator_id", "1"}, {"voice_speed", "1.0"}, {"bgm_id", "2"},
                {"size_id", QString::number(sizeId)}, {"is_description", true}, {"is_subtitles", false}},
            work.token);
        // The shot ids are read only after the work is finished; a work that fails or times out is
        // returned with no shots.
        work.workId = submitted.data().toObject().value("work_id").toInteger();
        if (finished(work) != 2)
            return work;
        for (const QJsonValue &item : frames(work))
            work.frames << item.toObject().value("detail_id").toInteger();
        return work;
    }

    QJsonArray frames(const Work &work) const
    {
        return api()
            .post(QStringLiteral("/api/video/worksDetailList"), {{"work_id", work.workId}}, work.token)
            .data()
            .toObject()
            .value("list")
            .toArray();
    }
    // An index past the end gives an empty object through `QJsonArray::at`.
    QJsonObject frame(const Work &work, int index) const { return frames(work).at(index).toObject(); }
    QJsonArray candidates(const Work &work, qint64 frameId) const
    {
        return api()
            .post(QStringLiteral("/api/video/worksDetailRepaintList"), {{"detail_id", frameId}}, work.token)
            .data()
            .toObject()
            .value("list")
            .toArray();
    }
    // Sends the picture that the first shot currently shows as the one to repaint; every caller
    // passes the first shot. `set_type` "1" is a face repair and "2" a scene repaint; the prompt
    // is left empty.
    ApiCaller::Reply repaint(const Work &work, qint64 frameId, const QJsonValue &setType = "1") const
    {
        const qint64 current = frame(work, 0).value("repaint_id").toInteger();
        return api().post(QStringLiteral("/api/video/startRepaint"),
            {{"detail_id", frameId}, {"repaint_id", current}, {"set_type", setType}, {"prompt_zh", ""}},
            work.token);
    }

private slots:
    void initTestCase() { QVERIFY2(m_server.start(), qPrintable(m_server.errorString())); }

    // Six endpoints, each tried once without a token and once with a token that names no session.
    void everyEndpointNeedsASession_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("token");
        for (const char *path : {"/api/video/worksDetailList", "/api/video/worksDetailRepaintList",
                 "/api/video/setWorksDetailRepaint", "/api/video/startRepaint", "/api/video/setText",
                 "/api/video/worksSubmitRepaint"}) {
            QTest::addRow("%s signed out", path) << QString::fromLatin1(path) << QString();
            QTest::addRow("%s unknown token", path)
                << QString::fromLatin1(path) << QStringLiteral("not-a-session");
        }
    }
    void everyEndpointNeedsASession()
    {
        QFETCH(QString, path);
        QFETCH(QString, token);
        const ApiCaller::Reply reply
            = api().post(path, {{"work_id", 1}, {"detail_id", 1}, {"repaint_id", 1}}, token);
        // A missing session is reported in the JSON `code`, while the HTTP status stays 200.
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.code(), 40001);
        QVERIFY(!reply.json.value("message").toString().isEmpty());
    }

    void worksListHasTheDocumentedTypes()
    {
        const Work work = produced(QStringLiteral("lister"), {QStringLiteral("一只猫在窗台上晒太阳。")});
        const ApiCaller::Reply reply
            = api().post(QStringLiteral("/api/video/works"), {{"limit", 300}}, work.token);
        QCOMPARE(reply.code(), 10000);
        const QJsonArray works = reply.data().toObject().value("data").toArray();
        // A new guest has exactly one work, so the list holds only it.
        QCOMPARE(works.size(), 1);
        const QJsonObject item = works.first().toObject();
        for (const char *key :
            {"work_id", "status", "wait_work_num", "is_description", "is_subtitles", "bgm_id"})
            QVERIFY2(item.value(QLatin1String(key)).isDouble(), key);
        // Addresses, texts and the date are strings.
        for (const char *key : {"description", "first_text", "video_cover_url", "video_url", "created_at"})
            QVERIFY2(item.value(QLatin1String(key)).isString(), key);
        QCOMPARE(item.value("work_id").toInteger(), work.workId);
        QCOMPARE(item.value("status").toInt(), 2);
        QVERIFY(item.value("video_url").toString().endsWith(QLatin1String(".mp4")));
        QVERIFY(item.value("video_cover_url").toString().endsWith(QLatin1String(".png")));
        QVERIFY(!item.value("description").toString().isEmpty());
        QCOMPARE(item.value("is_description").toInt(), 1);
        QCOMPARE(item.value("is_subtitles").toInt(), 0);
        QCOMPARE(item.value("bgm_id").toInt(), 2);
        QCOMPARE(item.value("first_text").toString(), QStringLiteral("一只猫在窗台上晒太阳。"));
        // The space separates the date from the time in `created_at`.
        QVERIFY(item.value("created_at").toString().contains(QLatin1Char(' ')));
    }

    void shotsHaveTheDocumentedTypesAndRealPictures()
    {
        const QStringList texts{QStringLiteral("清晨，雾气笼罩着山谷。"),
            QStringLiteral("一个少年背着竹篓上山。"), QStringLiteral("他在溪边遇见了一只白鹿。")};
        const Work work = produced(QStringLiteral("viewer"), texts);
        QCOMPARE(work.frames.size(), 3);

        const ApiCaller::Reply reply = api().post(
            QStringLiteral("/api/video/worksDetailList"), {{"work_id", work.workId}}, work.token);
        QCOMPARE(reply.code(), 10000);
        const QJsonArray list = reply.data().toObject().value("list").toArray();
        QCOMPARE(list.size(), 3);
        QStringList labels;
        for (int i = 0; i < 3; ++i) {
            const QJsonObject shot = list.at(i).toObject();
            for (const char *key :
                {"detail_id", "repaint_id", "is_select", "is_new", "is_queue", "is_delete", "is_repair"})
                QVERIFY2(shot.value(QLatin1String(key)).isDouble(), key);
            for (const char *key : {"text", "painting_url", "select_painting_url", "repair_str",
                     "text_index_str", "repaint_type_str"})
                QVERIFY2(shot.value(QLatin1String(key)).isString(), key);
            QCOMPARE(shot.value("detail_id").toInteger(), work.frames.at(i));
            QCOMPARE(shot.value("text").toString(), texts.at(i));
            // A freshly made shot has nothing chosen, nothing new, nothing queued and nothing
            // deleted.
            QCOMPARE(shot.value("is_select").toInt(), 0);
            QCOMPARE(shot.value("is_new").toInt(), 0);
            QCOMPARE(shot.value("is_queue").toInt(), 0);
            QCOMPARE(shot.value("is_delete").toInt(), 0);
            // The label the service uses for a shot's original picture.
            QCOMPARE(shot.value("repaint_type_str").toString(), QStringLiteral("原图"));
            labels << shot.value("text_index_str").toString();
        }
        // Shot labels count from 1.
        QCOMPARE(
            labels, (QStringList{QStringLiteral("镜头1"), QStringLiteral("镜头2"), QStringLiteral("镜头3")}));

        // The work was made at 16:9, so its pictures are 1280 by 720 (here a quarter of that),
        // and each shot has its own.
        const QJsonObject first = list.at(0).toObject();
        // Only the path is fetched, so the host and port inside the address do not matter.
        const ApiCaller::Reply picture = api().fetch(QUrl(first.value("painting_url").toString()).path());
        QCOMPARE(picture.status, 200);
        QCOMPARE(picture.contentType, QByteArray("image/png"));
        QCOMPARE(QImage::fromData(picture.body).size(), QSize(320, 180));
        // Two different shots must get two different pictures.
        QVERIFY(api().fetch(QUrl(list.at(1).toObject().value("painting_url").toString()).path()).body
            != picture.body);

        // Identifiers are accepted as decimal text too.
        const ApiCaller::Reply asText = api().post(QStringLiteral("/api/video/worksDetailList"),
            {{"work_id", QString::number(work.workId)}}, work.token);
        QCOMPARE(asText.data().toObject().value("list").toArray(), list);

        const ApiCaller::Reply pictures = api().post(QStringLiteral("/api/video/worksDetailRepaintList"),
            {{"detail_id", QString::number(work.frames.first())}}, work.token);
        QCOMPARE(pictures.code(), 10000);
        const QJsonArray candidates = pictures.data().toObject().value("list").toArray();
        // Before any repaint, the only candidate is the original picture, and it is the one
        // selected.
        QCOMPARE(candidates.size(), 1);
        const QJsonObject original = candidates.first().toObject();
        for (const char *key : {"detail_id", "repaint_id", "painting_status", "is_new", "is_select"})
            QVERIFY2(original.value(QLatin1String(key)).isDouble(), key);
        QCOMPARE(original.value("detail_id").toInteger(), work.frames.first());
        // The candidate and the shot agree on which picture is in use.
        QCOMPARE(original.value("repaint_id"), first.value("repaint_id"));
        QCOMPARE(original.value("painting_url"), first.value("painting_url"));
        QCOMPARE(original.value("painting_status").toInt(), 2);
        QCOMPARE(original.value("is_select").toInt(), 1);
        QCOMPARE(original.value("repaint_type_str").toString(), QStringLiteral("原图"));
    }

    // A malformed identifier (missing, not a number, an object, negative) must give 40000. A
    // well-formed one that names nothing must give 40004.
    void badIdentifiersAreRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("code");
        QTest::newRow("work missing") << "/api/video/worksDetailList" << QJsonObject{} << 40000;
        QTest::newRow("work not a number")
            << "/api/video/worksDetailList" << QJsonObject{{"work_id", "1 OR 1=1"}} << 40000;
        QTest::newRow("work unknown")
            << "/api/video/worksDetailList" << QJsonObject{{"work_id", 987654}} << 40004;
        QTest::newRow("shot as object")
            << "/api/video/worksDetailRepaintList" << QJsonObject{{"detail_id", QJsonObject{}}} << 40000;
        QTest::newRow("shot unknown")
            << "/api/video/worksDetailRepaintList" << QJsonObject{{"detail_id", "987654"}} << 40004;
        QTest::newRow("shot negative")
            << "/api/video/setText" << QJsonObject{{"detail_id", -3}, {"text", "好"}} << 40000;
    }
    void badIdentifiersAreRefused()
    {
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        QFETCH(int, code);
        // A new guest owns nothing, so any well-formed identifier is unknown to it.
        const QString token = api().guestToken(QStringLiteral("bad-ids"));
        const ApiCaller::Reply reply = api().post(path, body, token);
        QCOMPARE(reply.code(), code);
        QVERIFY(!reply.json.value("message").toString().isEmpty());
    }

    // The rows for `setWorksDetailRepaint` and `startRepaint` add a `set_type`;
    // `setWorksDetailRepaint` is tried both to delete a shot ("1") and to use a picture ("4").
    void anotherUsersWorkIsRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("setType");
        QTest::newRow("shots") << "/api/video/worksDetailList" << QString();
        QTest::newRow("pictures") << "/api/video/worksDetailRepaintList" << QString();
        QTest::newRow("delete shot") << "/api/video/setWorksDetailRepaint"
                                     << "1";
        QTest::newRow("use picture") << "/api/video/setWorksDetailRepaint"
                                     << "4";
        QTest::newRow("face repair") << "/api/video/startRepaint"
                                     << "1";
        QTest::newRow("text") << "/api/video/setText" << QString();
        QTest::newRow("re-assembly") << "/api/video/worksSubmitRepaint" << QString();
    }
    void anotherUsersWorkIsRefused()
    {
        QFETCH(QString, path);
        QFETCH(QString, setType);
        const QString secret = QStringLiteral("只有主人能看到的秘密句子。");
        // The row tag gives each row its own owner and work, so changes made in one row cannot
        // show up in another.
        const Work owner = produced(QStringLiteral("owner-") + QTest::currentDataTag(), {secret});
        const QJsonObject before = frame(owner, 0);
        const QString intruder = api().guestToken(QStringLiteral("intruder"));
        // The body carries every field that any of these endpoints reads, so the only reason left
        // for a refusal is that the work belongs to someone else.
        QJsonObject body{{"work_id", QString::number(owner.workId)}, {"detail_id", owner.frames.first()},
            {"repaint_id", before.value("repaint_id")}, {"text", "改掉它"}, {"prompt_zh", ""},
            {"is_description", true}, {"is_subtitles", true}, {"bgm_id", "0"}};
        if (!setType.isEmpty())
            body.insert("set_type", setType);
        const ApiCaller::Reply reply = api().post(path, body, intruder);
        // The same code as for a work that does not exist, so the reply does not reveal that the
        // work exists.
        QCOMPARE(reply.code(), 40004);
        QVERIFY(!reply.json.value("message").toString().isEmpty());
        // The shot's text must not be echoed back to the intruder.
        QVERIFY(!QString::fromUtf8(reply.body).contains(secret));
        // Nothing of the owner's changed.
        QCOMPARE(frame(owner, 0), before);
        // No candidate was queued.
        QCOMPARE(candidates(owner, owner.frames.first()).size(), 1);
        // No re-assembly was started.
        QCOMPARE(workItem(owner).value("status").toInt(), 2);
    }

    void repairPaintsANewCandidate_data()
    {
        QTest::addColumn<QJsonValue>("setType");
        QTest::addColumn<QString>("kindName");
        QTest::addColumn<bool>("sameScene");
        // `set_type` is accepted both as a string and as a number.
        QTest::newRow("face repair") << QJsonValue("1") << QStringLiteral("面部修复") << true;
        QTest::newRow("scene repaint") << QJsonValue("2") << QStringLiteral("场景精修") << false;
        QTest::newRow("set_type as a number") << QJsonValue(1) << QStringLiteral("面部修复") << true;
    }
    void repairPaintsANewCandidate()
    {
        QFETCH(QJsonValue, setType);
        QFETCH(QString, kindName);
        QFETCH(bool, sameScene);
        // Size 1 makes a 9:16 work, so its pictures are 180 by 320.
        const Work work = produced(QStringLiteral("repairer"), {QStringLiteral("她笑着回头看了一眼。")}, 1);
        const qint64 shot = work.frames.first();
        const ApiCaller::Reply reply = repaint(work, shot, setType);
        QCOMPARE(reply.code(), 10000);
        // The success message names the kind of repair.
        QVERIFY(reply.json.value("message").toString().contains(kindName));
        // Painted in the background: listed at once, finished a little later.
        const QJsonArray queued = candidates(work, shot);
        // The new candidate is listed straight away, second after the original, while it is still
        // being painted.
        QCOMPARE(queued.size(), 2);
        QCOMPARE(queued.at(1).toObject().value("repaint_id"), reply.data().toObject().value("repaint_id"));
        QVERIFY(painted(work, shot));

        const QJsonArray list = candidates(work, shot);
        QCOMPARE(list.size(), 2);
        const QJsonObject original = list.at(0).toObject();
        const QJsonObject added = list.at(1).toObject();
        // The candidate's id matches the one returned by the repaint call.
        QCOMPARE(added.value("repaint_id"), reply.data().toObject().value("repaint_id"));
        QCOMPARE(added.value("repaint_type_str").toString(), kindName);
        QCOMPARE(added.value("painting_status").toInt(), 2);
        // A new candidate is marked new but not selected; the original keeps the selection until
        // the user chooses.
        QCOMPARE(added.value("is_new").toInt(), 1);
        QCOMPARE(added.value("is_select").toInt(), 0);
        QCOMPARE(original.value("is_select").toInt(), 1);

        const QImage before
            = QImage::fromData(api().fetch(QUrl(original.value("painting_url").toString()).path()).body);
        const QImage after
            = QImage::fromData(api().fetch(QUrl(added.value("painting_url").toString()).path()).body);
        QCOMPARE(after.size(), QSize(180, 320));
        QVERIFY(after != before);
        // A face repair keeps the scene's layout and retouches it: the colours stay close.
        const QColor a = before.pixelColor(90, 300);
        const QColor b = after.pixelColor(90, 300);
        if (sameScene)
            QVERIFY(std::abs(a.value() - b.value()) < 80);

        // The shot itself signals a new, finished repair while still showing its original picture.
        const QJsonObject shown = frame(work, 0);
        QCOMPARE(shown.value("is_new").toInt(), 1);
        QCOMPARE(shown.value("is_queue").toInt(), 0);
        QCOMPARE(shown.value("is_repair").toInt(), 1);
        QVERIFY(!shown.value("repair_str").toString().isEmpty());
        QCOMPARE(shown.value("repaint_type_str").toString(), QStringLiteral("原图"));
    }

    void repairRequestsAreValidated_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<int>("code");
        QTest::newRow("unknown kind") << "set_type" << QJsonValue("3") << 40000;
        QTest::newRow("kind missing") << "set_type" << QJsonValue() << 40000;
        // "other" is replaced by the second shot's picture, a real id that does not belong to this
        // shot.
        QTest::newRow("picture of another shot") << "repaint_id" << QJsonValue("other") << 40004;
        // A row whose value is a null `QJsonValue` drops its key from the body.
        QTest::newRow("picture missing") << "repaint_id" << QJsonValue() << 40000;
        QTest::newRow("prompt not text") << "prompt_zh" << QJsonValue(QJsonArray{1}) << 40000;
        // 201 copies of a single character, well past the limit for a prompt.
        QTest::newRow("prompt too long") << "prompt_zh" << QJsonValue(QString(201, QChar(0x753b))) << 40000;
    }
    void repairRequestsAreValidated()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(int, code);
        const Work work = produced(
            QStringLiteral("repair-checks"), {QStringLiteral("第一幕。"), QStringLiteral("第二幕。")});
        QJsonObject body{{"detail_id", work.frames.first()},
            {"repaint_id", frame(work, 0).value("repaint_id")}, {"set_type", "1"}, {"prompt_zh", ""}};
        // A default-constructed `QJsonValue` is null, so the "missing" rows take this branch.
        if (value.isNull())
            body.remove(key);
        else if (value == QJsonValue("other"))
            body.insert(key, frame(work, 1).value("repaint_id"));
        else
            body.insert(key, value);
        const ApiCaller::Reply reply
            = api().post(QStringLiteral("/api/video/startRepaint"), body, work.token);
        QCOMPARE(reply.code(), code);
        QVERIFY(!reply.json.value("message").toString().isEmpty());
        // A refused request must not add a candidate.
        QCOMPARE(candidates(work, work.frames.first()).size(), 1);
    }

    void setTypeChoosesDeletesAndRestores_data()
    {
        QTest::addColumn<QString>("first"); // a set_type applied to the repaint beforehand, if any
        QTest::addColumn<QJsonValue>("setType");
        QTest::addColumn<QString>("target"); // original, repaint, foreign (a picture of the next shot), none
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("isDelete");
        QTest::addColumn<int>("isSelect");
        QTest::addColumn<int>("isNew");
        QTest::addColumn<QString>("kindName");
        // In these rows `set_type` 1 deletes the shot, 2 restores it, 3 marks the repaint as seen
        // and 4 uses the given picture.
        QTest::newRow("delete") << "" << QJsonValue("1") << "original" << 10000 << 1 << 0 << 1 << "原图";
        QTest::newRow("delete twice")
            << "1" << QJsonValue("1") << "original" << 10000 << 1 << 0 << 1 << "原图";
        QTest::newRow("restore") << "1" << QJsonValue("2") << "original" << 10000 << 0 << 0 << 1 << "原图";
        QTest::newRow("mark seen") << "" << QJsonValue("3") << "repaint" << 10000 << 0 << 0 << 0 << "原图";
        QTest::newRow("use repaint") << "" << QJsonValue("4") << "repaint" << 10000 << 0 << 1 << 0
                                     << "面部修复";
        QTest::newRow("use as number")
            << "" << QJsonValue(4) << "repaint" << 10000 << 0 << 1 << 0 << "面部修复";
        // With the repaint chosen first, choosing the original again clears the shot's
        // `is_select`. The new mark is also gone, because the repaint has been used.
        QTest::newRow("back to original")
            << "4" << QJsonValue("4") << "original" << 10000 << 0 << 0 << 0 << "原图";
        // "foreign" sends the second shot's picture, which is well formed but not this shot's, so
        // the reply is 40004.
        QTest::newRow("picture of another shot")
            << "" << QJsonValue("4") << "foreign" << 40004 << 0 << 0 << 1 << "原图";
        QTest::newRow("picture missing") << "" << QJsonValue("4") << "none" << 40000 << 0 << 0 << 1 << "原图";
        QTest::newRow("unknown set_type")
            << "" << QJsonValue("5") << "repaint" << 40000 << 0 << 0 << 1 << "原图";
        QTest::newRow("set_type missing")
            << "" << QJsonValue() << "repaint" << 40000 << 0 << 0 << 1 << "原图";
    }
    // Each row starts from a two-shot work whose first shot has a finished face repair. The row
    // then applies its `set_type` and checks the flags the shot and its two candidates show
    // afterwards.
    void setTypeChoosesDeletesAndRestores()
    {
        QFETCH(QString, first);
        QFETCH(QJsonValue, setType);
        QFETCH(QString, target);
        QFETCH(int, code);
        QFETCH(int, isDelete);
        QFETCH(int, isSelect);
        QFETCH(int, isNew);
        QFETCH(QString, kindName);
        const Work work = produced(
            QStringLiteral("chooser"), {QStringLiteral("雨停了。"), QStringLiteral("彩虹出现在天边。")});
        const qint64 shot = work.frames.first();
        const QJsonValue original = frame(work, 0).value("repaint_id");
        QCOMPARE(repaint(work, shot).code(), 10000);
        QVERIFY(painted(work, shot));
        // Candidate 1 is the repaint, after the original at index 0.
        const QJsonValue repainted = candidates(work, shot).at(1).toObject().value("repaint_id");
        const QJsonValue picked = target == QLatin1String("original") ? original
            : target == QLatin1String("repaint")                      ? repainted
            : target == QLatin1String("foreign")                      ? frame(work, 1).value("repaint_id")
                                                                      : QJsonValue();
        // Null arguments are left out of the body, which is how the rows ask for a missing field.
        auto send = [&](const QJsonValue &type, const QJsonValue &picture) {
            QJsonObject body{{"detail_id", shot}};
            if (!picture.isNull())
                body.insert("repaint_id", picture);
            if (!type.isNull())
                body.insert("set_type", type);
            return api().post(QStringLiteral("/api/video/setWorksDetailRepaint"), body, work.token);
        };
        // A `first` of "4" first selects the repaint; any other non-empty value is applied to the
        // original.
        if (!first.isEmpty())
            QCOMPARE(send(first, first == QLatin1String("4") ? repainted : original).code(), 10000);

        const ApiCaller::Reply reply = send(setType, picked);
        QCOMPARE(reply.code(), code);
        QVERIFY(!reply.json.value("message").toString().isEmpty());
        const QJsonObject shown = frame(work, 0);
        QCOMPARE(shown.value("is_delete").toInt(), isDelete);
        QCOMPARE(shown.value("is_select").toInt(), isSelect);
        QCOMPARE(shown.value("is_new").toInt(), isNew);
        QCOMPARE(shown.value("repaint_type_str").toString(), kindName);
        const QJsonArray list = candidates(work, shot);
        // The shot's `is_select` is 1 only while the repaint (index 1) is in use. Otherwise the
        // original (index 0) must be the selected candidate.
        const QJsonObject current = list.at(isSelect ? 1 : 0).toObject();
        QCOMPARE(shown.value("repaint_id"), current.value("repaint_id"));
        QCOMPARE(shown.value("select_painting_url"), current.value("painting_url"));
        // Exactly one of the two candidates is selected at any time.
        QCOMPARE(current.value("is_select").toInt(), 1);
        QCOMPARE(list.at(isSelect ? 0 : 1).toObject().value("is_select").toInt(), 0);
        // The other shot is never touched.
        QCOMPARE(frame(work, 1).value("is_delete").toInt(), 0);
    }

    void textEditsAreValidated_data()
    {
        QTest::addColumn<QJsonValue>("text");
        QTest::addColumn<int>("code");
        // The 149 and 150 rows count in UTF-16 code units. 148 characters and an emoji make 150,
        // because the emoji is a surrogate pair, so that row is refused.
        QTest::addColumn<QString>("stored"); // the shot's text afterwards ("" when unchanged)
        QTest::newRow("plain") << QJsonValue("春天来了，花都开了。") << 10000 << "春天来了，花都开了。";
        QTest::newRow("trimmed") << QJsonValue("  换行也可以\n第二行  ") << 10000 << "换行也可以\n第二行";
        // The limit of a submission, with its words: an edited shot is assembled like a submitted one.
        QTest::newRow("149 code units")
            << QJsonValue(QString(149, QChar(0x5b57))) << 10000 << QString(149, QChar(0x5b57));
        QTest::newRow("150 code units") << QJsonValue(QString(150, QChar(0x5b57))) << 40000 << "";
        QTest::newRow("148 and an emoji")
            << QJsonValue(QString(148, QChar(0x5b57)) + QString::fromUtf8("😀")) << 40000 << "";
        // Text made only of whitespace counts as empty once trimmed.
        QTest::newRow("blank") << QJsonValue(" \n ") << 40000 << "";
        QTest::newRow("missing") << QJsonValue() << 40000 << "";
        QTest::newRow("not text") << QJsonValue(QJsonArray{"a"}) << 40000 << "";
        QTest::newRow("sensitive") << QJsonValue("他们在谈论赌博的事。") << 40031 << "";
        // Still caught when written in the traditional form, with a zero-width space and a space
        // between the two characters.
        QTest::newRow("sensitive, traditional and spaced")
            << QJsonValue(QStringLiteral("他们在谈论賭\u200b 博的事。")) << 40031 << "";
        // The same two characters far apart in the sentence must be accepted.
        QTest::newRow("near miss") << QJsonValue("他赌气之后去了博物馆。") << 10000
                                   << "他赌气之后去了博物馆。";
    }
    void textEditsAreValidated()
    {
        QFETCH(QJsonValue, text);
        QFETCH(int, code);
        QFETCH(QString, stored);
        const QString original = QStringLiteral("原来的字幕。");
        const Work work = produced(QStringLiteral("editor"), {original});
        // The shot id is sent as decimal text.
        QJsonObject body{{"detail_id", QString::number(work.frames.first())}};
        if (!text.isNull())
            body.insert("text", text);
        const ApiCaller::Reply reply = api().post(QStringLiteral("/api/video/setText"), body, work.token);
        QCOMPARE(reply.code(), code);
        const QString message = reply.json.value("message").toString();
        QVERIFY(!message.isEmpty());
        // An array turns into an empty string here, so only the over-long rows are checked for the
        // length message.
        if (code == 40000 && QJsonValue(text).toString().size() > 149)
            QCOMPARE(message, QStringLiteral("第1段超过149字"));
        // The word as the text writes it.
        if (code == 40031)
            QVERIFY2(
                message.contains(QRegularExpression(QStringLiteral("(赌|賭)\\W*博"))), qPrintable(message));
        // A refused edit leaves the original text in place.
        QCOMPARE(frame(work, 0).value("text").toString(), stored.isEmpty() ? original : stored);
    }

    void reassemblyGoesThroughTheLineAgain()
    {
        const Work work
            = produced(QStringLiteral("assembler"), {QStringLiteral("第一句。"), QStringLiteral("第二句。")});
        const QString firstVideo = workItem(work).value("video_url").toString();
        QVERIFY(!firstVideo.isEmpty());
        // The body changes the settings from those `produced` used (description off, subtitles on,
        // no music), so the finished work must show the new values.
        const QJsonObject body{{"is_description", false}, {"is_subtitles", true}, {"bgm_id", "0"},
            {"work_id", QString::number(work.workId)}};
        const ApiCaller::Reply reply
            = api().post(QStringLiteral("/api/video/worksSubmitRepaint"), body, work.token);
        QCOMPARE(reply.code(), 10000);
        QVERIFY(!reply.json.value("message").toString().isEmpty());
        // The reply says how many works are ahead in the queue.
        QVERIFY(reply.data().toObject().value("wait_work_num").isDouble());
        // Queued or being made: not twice.
        const ApiCaller::Reply busy
            = api().post(QStringLiteral("/api/video/worksSubmitRepaint"), body, work.token);
        // 40009 refuses a second request while the first is still waiting or being made.
        QCOMPARE(busy.code(), 40009);
        QVERIFY(!busy.json.value("message").toString().isEmpty());

        // Waits for the re-assembled work to finish.
        QCOMPARE(finished(work), 2);
        const QJsonObject item = workItem(work);
        QCOMPARE(item.value("is_subtitles").toInt(), 1);
        QCOMPARE(item.value("is_description").toInt(), 0);
        QCOMPARE(item.value("bgm_id").toInt(), 0);
        // The new video gets a new address.
        QVERIFY(item.value("video_url").toString() != firstVideo);
        QCOMPARE(api().fetch(QUrl(item.value("video_url").toString()).path()).status, 200);
        // The earlier video is gone.
        QCOMPARE(api().fetch(QUrl(firstVideo).path()).status, 404);
    }

    void reassemblyIsValidated_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("message"); // expected exactly, or "" for any
        // "deleted" is a row marker, not a field: the work's only shot is deleted first, and the
        // body stays complete.
        QTest::newRow("all shots deleted") << "deleted" << QJsonValue() << "镜头已全部删除，无法合成视频";
        QTest::newRow("unknown music") << "bgm_id" << QJsonValue("999") << "背景音乐不存在";
        QTest::newRow("music missing") << "bgm_id" << QJsonValue() << "背景音乐不存在";
        QTest::newRow("subtitles not a flag") << "is_subtitles" << QJsonValue("maybe") << "";
        QTest::newRow("description missing") << "is_description" << QJsonValue() << "";
        QTest::newRow("work missing") << "work_id" << QJsonValue() << "";
    }
    void reassemblyIsValidated()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(QString, message);
        const Work work = produced(QStringLiteral("assembly-checks"), {QStringLiteral("唯一的一句。")});
        // A complete, valid body, from which each row removes one field or replaces it with a bad
        // value.
        QJsonObject body{{"is_description", true}, {"is_subtitles", true}, {"bgm_id", "3"},
            {"work_id", QString::number(work.workId)}};
        if (key == QLatin1String("deleted"))
            QCOMPARE(api()
                         .post(QStringLiteral("/api/video/setWorksDetailRepaint"),
                             {{"detail_id", work.frames.first()},
                                 {"repaint_id", frame(work, 0).value("repaint_id")}, {"set_type", "1"}},
                             work.token)
                         .code(),
                10000);
        else if (value.isNull())
            body.remove(key);
        else
            body.insert(key, value);
        const ApiCaller::Reply reply
            = api().post(QStringLiteral("/api/video/worksSubmitRepaint"), body, work.token);
        // Every one of these rows is refused with 40000, whatever the reason.
        QCOMPARE(reply.code(), 40000);
        if (message.isEmpty())
            QVERIFY(!reply.json.value("message").toString().isEmpty());
        else
            QCOMPARE(reply.json.value("message").toString(), message);
        // A refused request leaves the work finished and out of the queue.
        QCOMPARE(workItem(work).value("status").toInt(), 2);
    }

    void deletionRemovesShotsPicturesAndFiles_data()
    {
        // Deleting one work and deleting the whole account must both remove the same files.
        QTest::addColumn<bool>("wholeAccount");
        QTest::newRow("work deleted") << false;
        QTest::newRow("account deleted") << true;
    }
    void deletionRemovesShotsPicturesAndFiles()
    {
        QFETCH(bool, wholeAccount);
        // The row tag gives each row its own guest.
        const Work work = produced(QStringLiteral("leaving-") + QTest::currentDataTag(),
            {QStringLiteral("再见。"), QStringLiteral("后会有期。")});
        const qint64 shot = work.frames.first();
        // The repaint adds a second candidate picture to the first shot, so that file has to go
        // too.
        QCOMPARE(repaint(work, shot).code(), 10000);
        QVERIFY(painted(work, shot));
        const QJsonObject item = workItem(work);
        QStringList media;
        // The media gathered are the video, the cover, both candidates of the first shot and the
        // picture of the second shot. Each must be served before the deletion, so that a 404
        // afterwards means it was removed.
        for (const char *key : {"video_url", "video_cover_url"})
            media << QUrl(item.value(QLatin1String(key)).toString()).path();
        for (const QJsonValue &item : candidates(work, shot))
            media << QUrl(item.toObject().value("painting_url").toString()).path();
        media << QUrl(frame(work, 1).value("painting_url").toString()).path();
        for (const QString &path : std::as_const(media))
            QVERIFY2(api().fetch(path).status == 200, qPrintable(path));

        const ApiCaller::Reply deleted = wholeAccount
            ? api().post(QStringLiteral("/api/user/delete"), {}, work.token)
            : api().post(QStringLiteral("/api/video/worksDelete"),
                {{"work_id", QString::number(work.workId)}}, work.token);
        QCOMPARE(deleted.code(), 10000);
        // A file on disk is served as it is, and a picture whose row is left is painted again on
        // request: 404 says that both the file and the row are gone.
        for (const QString &path : std::as_const(media))
            QVERIFY2(api().fetch(path).status == 404, qPrintable(path));
        // Only the work case checks the list call, since deleting the account may also end the
        // session.
        if (!wholeAccount)
            QCOMPARE(api()
                         .post(QStringLiteral("/api/video/worksDetailList"), {{"work_id", work.workId}},
                             work.token)
                         .code(),
                40004);
    }

    // Checks that pictures deleted from disk while the service was stopped are painted again, the
    // same as before, when requested after it starts.
    void aRemovedPictureIsPaintedAgainTheSame()
    {
        const Work work = produced(QStringLiteral("tidy"), {QStringLiteral("风吹过麦田。")});
        QCOMPARE(repaint(work, work.frames.first()).code(), 10000);
        QVERIFY(painted(work, work.frames.first()));
        QHash<QString, QByteArray> before;
        for (const QJsonValue &item : candidates(work, work.frames.first())) {
            const QString path = QUrl(item.toObject().value("painting_url").toString()).path();
            // The bytes are kept by path, so the images can be compared after the restart.
            before.insert(path, api().fetch(path).body);
        }
        QVERIFY(!before.isEmpty());
        // The pictures go missing while the service is stopped: its data folder, which the test
        // gave it at launch, is then only the test's folder.
        QVERIFY(m_server.stop());
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QVERIFY(QFile::remove(m_server.dataDir() + it.key()));
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            const ApiCaller::Reply again = api().fetch(it.key());
            QCOMPARE(again.status, 200);
            // The decoded images are compared, not the bytes, so a different PNG encoding of the
            // same pixels still passes.
            QCOMPARE(QImage::fromData(again.body), QImage::fromData(it.value()));
        }
        // A picture name with no row behind it is not painted: the answer is 404.
        QCOMPARE(
            api().fetch(QStringLiteral("/media/frame/0123456789abcdef0123456789abcdef.png")).status, 404);
    }

    // Checks that a work's shots and candidates read the same after the service restarts, and that
    // their pictures are still served.
    void shotsSurviveARestart()
    {
        // Addresses follow the port the service listens on, which changes on a restart.
        auto withPaths = [](const QJsonArray &list) {
            // Each address is replaced by its path, so that the lists before and after the restart
            // can be compared whole.
            QJsonArray out;
            for (const QJsonValue &item : list) {
                QJsonObject object = item.toObject();
                for (const char *key : {"painting_url", "select_painting_url"}) {
                    if (object.contains(QLatin1String(key)))
                        object.insert(
                            QLatin1String(key), QUrl(object.value(QLatin1String(key)).toString()).path());
                }
                out << object;
            }
            return out;
        };
        const Work work = produced(QStringLiteral("keeper"), {QStringLiteral("灯塔亮了一整夜。")});
        QCOMPARE(repaint(work, work.frames.first()).code(), 10000);
        QVERIFY(painted(work, work.frames.first()));
        const QJsonArray before = withPaths(frames(work));
        const QJsonArray pictures = withPaths(candidates(work, work.frames.first()));
        // `restart` keeps the data folder, so shots, candidates and files must all come back from
        // it.
        QVERIFY2(m_server.restart(), qPrintable(m_server.errorString()));
        QCOMPARE(withPaths(frames(work)), before);
        QCOMPARE(withPaths(candidates(work, work.frames.first())), pictures);
        // `pictures` already holds paths, so they can be fetched directly from the new port.
        for (const QJsonValue &item : pictures)
            QCOMPARE(api().fetch(item.toObject().value("painting_url").toString()).status, 200);
    }
};

QTEST_MAIN(RefineApiTest)
#include "RefineApiTest.moc"
