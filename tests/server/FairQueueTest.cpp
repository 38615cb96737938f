#include "ApiCaller.h"
#include "ServerLauncher.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Users sharing the stand-in service: what one user may queue is capped with a clear refusal;
// the line takes works and repaints in turn between users, so one user's long queue does not
// hold back another's work; texts that have no UTF-8 form are refused. One worker, so jobs are
// made one at a time in the queue's order; media at a quarter of the catalogue's sizes.
class FairQueueTest : public QObject
{
    Q_OBJECT

    ServerLauncher m_server{{QStringLiteral("--media-scale"), QStringLiteral("0.25"),
        QStringLiteral("--workers"), QStringLiteral("1")}};

    ApiCaller api() const { return ApiCaller(m_server.url()); }

    static QJsonObject submission(const QStringList &texts)
    {
        QJsonArray segments;
        for (const QString &text : texts)
            segments << QJsonObject{{"text", text}, {"is_sensitive", false}, {"description", ""}};
        return {{"texts", QString::fromUtf8(QJsonDocument(segments).toJson(QJsonDocument::Compact))},
            {"style_id", "4"}, {"commentator_id", "2"}, {"voice_speed", "1.0"}, {"bgm_id", "0"},
            {"size_id", "2"}, {"is_description", false}, {"is_subtitles", false}};
    }

    static QStringList shots(int count, const QString &story)
    {
        QStringList texts;
        for (int i = 0; i < count; ++i)
            texts << QStringLiteral("%1的第%2个镜头，远处有山。").arg(story).arg(i + 1);
        return texts;
    }

    // Submits a work of `texts`; its work_id, or 0 when it was refused.
    static qint64 submit(const ApiCaller &api, const QString &token, const QStringList &texts)
    {
        return api.post(QStringLiteral("/api/video/worksSubmit"), submission(texts), token)
            .data()
            .toObject()
            .value("work_id")
            .toInteger();
    }

    static QJsonObject workItem(const ApiCaller &api, const QString &token, qint64 workId)
    {
        const QJsonArray works = api.post(QStringLiteral("/api/video/works"), {{"limit", 300}}, token)
                                     .data()
                                     .toObject()
                                     .value("data")
                                     .toArray();
        for (const QJsonValue &item : works) {
            if (item.toObject().value("work_id").toInteger() == workId)
                return item.toObject();
        }
        return {};
    }

    static int waitForStatus(const ApiCaller &api, const QString &token, qint64 workId,
        const QList<int> &wanted, int timeoutMs = 90000)
    {
        QDeadlineTimer deadline(timeoutMs);
        int status = -1;
        do {
            status = workItem(api, token, workId).value("status").toInt(-1);
            if (wanted.contains(status))
                return status;
            QTest::qWait(20);
        } while (!deadline.hasExpired());
        return status;
    }

    // The work's shots: detail_id and the repaint_id of its first picture.
    static QList<QPair<qint64, qint64>> shotsOf(const ApiCaller &api, const QString &token, qint64 workId)
    {
        QList<QPair<qint64, qint64>> list;
        const QJsonArray items
            = api.post(QStringLiteral("/api/video/worksDetailList"), {{"work_id", workId}}, token)
                  .data()
                  .toObject()
                  .value("list")
                  .toArray();
        for (const QJsonValue &item : items)
            list << qMakePair(item.toObject().value("detail_id").toInteger(),
                item.toObject().value("repaint_id").toInteger());
        return list;
    }

    // Pictures of these shots still waiting to be painted or being painted.
    static int painting(const ApiCaller &api, const QString &token, const QList<QPair<qint64, qint64>> &shots)
    {
        int count = 0;
        for (const auto &shot : shots) {
            const QJsonArray candidates = api.post(QStringLiteral("/api/video/worksDetailRepaintList"),
                                                 {{"detail_id", shot.first}}, token)
                                              .data()
                                              .toObject()
                                              .value("list")
                                              .toArray();
            for (const QJsonValue &candidate : candidates)
                count += candidate.toObject().value("painting_status").toInt() < 2;
        }
        return count;
    }

    static ApiCaller::Reply repaint(
        const ApiCaller &api, const QString &token, const QPair<qint64, qint64> &shot)
    {
        return api.post(QStringLiteral("/api/video/startRepaint"),
            {{"detail_id", shot.first}, {"repaint_id", shot.second}, {"set_type", "1"}}, token);
    }

    // A user with a finished one-shot work, made once for the text tests.
    QString m_writer;
    qint64 m_writerWork = 0;
    QPair<qint64, qint64> m_writerShot;
    QString m_writerText = QStringLiteral("天空中白云飘过。");

private slots:
    void initTestCase() { QVERIFY2(m_server.start(), qPrintable(m_server.errorString())); }

    void aFullQueueIsRefusedAtTheCap()
    {
        // A server of its own, stopped at the end, so its queue does not slow the other cases.
        ServerLauncher server({QStringLiteral("--media-scale"), QStringLiteral("0.25"),
            QStringLiteral("--workers"), QStringLiteral("1")});
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        const ApiCaller api(server.url());
        const QString busy = api.guestToken(QStringLiteral("busy"));
        const QString other = api.guestToken(QStringLiteral("other"));

        QList<qint64> queued;
        for (int i = 0; i < 10; ++i) {
            const ApiCaller::Reply reply = api.post(QStringLiteral("/api/video/worksSubmit"),
                submission(shots(3, QStringLiteral("故事%1").arg(i))), busy);
            QCOMPARE(reply.code(), 10000);
            queued << reply.data().toObject().value("work_id").toInteger();
        }
        const ApiCaller::Reply refused = api.post(
            QStringLiteral("/api/video/worksSubmit"), submission(shots(1, QStringLiteral("多余"))), busy);
        QCOMPARE(refused.code(), 40029);
        QCOMPARE(refused.json.value("message").toString(),
            QStringLiteral("您已有10个作品在排队或制作中，请等其中一个完成后再提交"));
        // Nothing of the refused work was kept.
        QCOMPARE(api.post(QStringLiteral("/api/video/works"), {{"limit", 300}}, busy)
                     .data()
                     .toObject()
                     .value("data")
                     .toArray()
                     .size(),
            10);

        // The cap is the user's: another user is not refused, and goes before the busy user's
        // second work.
        const ApiCaller::Reply otherWork = api.post(
            QStringLiteral("/api/video/worksSubmit"), submission(shots(1, QStringLiteral("别人"))), other);
        QCOMPARE(otherWork.code(), 10000);
        QCOMPARE(otherWork.data().toObject().value("wait_work_num").toInt(), 1);

        // Once one of them is finished, the busy user may submit again.
        QCOMPARE(waitForStatus(api, busy, queued.first(), {2, 3}), 2);
        QCOMPARE(api.post(QStringLiteral("/api/video/worksSubmit"),
                        submission(shots(1, QStringLiteral("再来"))), busy)
                     .code(),
            10000);
        QVERIFY(server.stop());
    }

    void qrCodesPerAddressArePerMinute()
    {
        for (int i = 0; i < 20; ++i)
            QCOMPARE(api().post(QStringLiteral("/api/getOffWxQr")).code(), 10000);
        const ApiCaller::Reply refused = api().post(QStringLiteral("/api/getOffWxQr"));
        QCOMPARE(refused.code(), 40029);
        QCOMPARE(refused.json.value("message").toString(), QStringLiteral("获取二维码过于频繁，请稍后再试"));
    }

    void aWorkIsMadeInItsTurnWhileAnotherUserRepaints()
    {
        const ApiCaller api = this->api();
        const QString heavy = api.guestToken(QStringLiteral("heavy"));
        const QString blocker = api.guestToken(QStringLiteral("blocker"));
        const QString victim = api.guestToken(QStringLiteral("victim"));

        const qint64 storyboard = submit(api, heavy, shots(7, QStringLiteral("渔村")));
        QCOMPARE(waitForStatus(api, heavy, storyboard, {2, 3}), 2);
        const QList<QPair<qint64, qint64>> heavyShots = shotsOf(api, heavy, storyboard);
        QCOMPARE(heavyShots.size(), 7);

        // A longer work keeps the one worker busy while the repaints are asked for.
        const qint64 blocking = submit(api, blocker, shots(10, QStringLiteral("城市")));
        QCOMPARE(waitForStatus(api, blocker, blocking, {1, 2, 3}), 1);

        // Three repaints may wait per shot, twenty per user.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(repaint(api, heavy, heavyShots.at(0)).code(), 10000);
        const ApiCaller::Reply shotFull = repaint(api, heavy, heavyShots.at(0));
        QCOMPARE(shotFull.code(), 40029);
        QCOMPARE(shotFull.json.value("message").toString(),
            QStringLiteral("这个镜头已有3张图片在生成中，请等生成完成后再试"));
        int asked = 3;
        for (int shot = 1; asked < 20; shot = shot % 6 + 1, ++asked)
            QCOMPARE(repaint(api, heavy, heavyShots.at(shot)).code(), 10000);
        const ApiCaller::Reply userFull = repaint(api, heavy, heavyShots.at(6));
        QCOMPARE(userFull.code(), 40029);
        QCOMPARE(userFull.json.value("message").toString(),
            QStringLiteral("您已有20张图片在生成中，请等生成完成后再试"));
        QCOMPARE(painting(api, heavy, heavyShots), 20);

        // The victim's work waits for the work being made and for the heavy user's first repaint,
        // which took that turn before it; the other nineteen come after it.
        const ApiCaller::Reply ticket = api.post(
            QStringLiteral("/api/video/worksSubmit"), submission(shots(1, QStringLiteral("小桥"))), victim);
        QCOMPARE(ticket.code(), 10000);
        const qint64 victimWork = ticket.data().toObject().value("work_id").toInteger();
        QCOMPARE(ticket.data().toObject().value("wait_work_num").toInt(), 2);
        QVERIFY(ticket.data().toObject().value("pre_finished_second").toInt() > 0);
        QCOMPARE(workItem(api, victim, victimWork).value("wait_work_num").toInt(), 2);

        // Until the victim's work is finished, only the one repaint ahead of it may be painted
        // (the count is read first, so the work was not finished when it was read).
        QDeadlineTimer victimDeadline(90000);
        for (;;) {
            const int left = painting(api, heavy, heavyShots);
            const int status = workItem(api, victim, victimWork).value("status").toInt(-1);
            if (status == 2)
                break;
            QVERIFY2(status == 0 || status == 1, qPrintable(QStringLiteral("status %1").arg(status)));
            QVERIFY2(left >= 19, qPrintable(QStringLiteral("%1 repaints left before the work").arg(left)));
            QVERIFY(!victimDeadline.hasExpired());
            QTest::qWait(20);
        }
        QCOMPARE(waitForStatus(api, blocker, blocking, {2, 3}), 2);

        // Every repaint is painted in the end.
        QDeadlineTimer deadline(60000);
        while (painting(api, heavy, heavyShots) > 0 && !deadline.hasExpired())
            QTest::qWait(50);
        QCOMPARE(painting(api, heavy, heavyShots), 0);
    }

    // A repaint whose end the store cannot record (the disk full while it is painted) settles
    // as soon as the store lets it, without a restart: no shot shows a picture being painted for
    // ever, and its repaints are not held at the cap. The full disk comes from an ffmpeg of the
    // second worker's work that, on the test's word, lowers the service's file size limit to
    // nothing while the first worker paints the repaints, then fails.
    void aRepaintTheStoreCannotRecordStillSettles()
    {
        QTemporaryDir tools;
        const QString trigger = tools.filePath(QStringLiteral("trigger"));
        const QString go = tools.filePath(QStringLiteral("go"));
        const QString full = tools.filePath(QStringLiteral("disk-full"));
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        QVERIFY(!ffmpeg.isEmpty());
        ServerLauncher server({QStringLiteral("--media-scale"), QStringLiteral("0.25"),
            QStringLiteral("--workers"), QStringLiteral("2")});
        QVERIFY2(server.startWithTool(tools.path(), QStringLiteral("ffmpeg"),
                     QStringLiteral("#!/bin/sh\n"
                                    "if [ -e '%1' ] && [ ! -e '%3' ]; then\n"
                                    "  while [ ! -e '%2' ]; do sleep 0.05; done\n"
                                    "  prlimit --pid $PPID --fsize=1:\n"
                                    "  sleep 1\n"
                                    "  touch '%3'\n"
                                    "  echo 'No space left on device' >&2; exit 1\n"
                                    "fi\n"
                                    "exec '%4' \"$@\"\n")
                         .arg(trigger, go, full, ffmpeg)
                         .toUtf8()),
            qPrintable(server.errorString()));
        const ApiCaller api(server.url());
        const QString token = api.guestToken(QStringLiteral("unlucky-painter"));

        const qint64 storyboard = submit(api, token, shots(4, QStringLiteral("雪山")));
        QCOMPARE(waitForStatus(api, token, storyboard, {2, 3}), 2);
        const QList<QPair<qint64, qint64>> board = shotsOf(api, token, storyboard);
        QCOMPARE(board.size(), 4);

        // The next work's ffmpeg waits for the word; the other worker paints the repaints.
        QVERIFY(QFile(trigger).open(QIODevice::WriteOnly));
        const qint64 failing = submit(api, token, shots(1, QStringLiteral("落雪")));
        QCOMPARE(waitForStatus(api, token, failing, {1, 2, 3}), 1);
        for (const auto &shot : board) {
            for (int i = 0; i < 3; ++i)
                QCOMPARE(repaint(api, token, shot).code(), 10000);
        }
        // The disk fills while the line is in the middle of the repaints.
        QTRY_VERIFY_WITH_TIMEOUT(painting(api, token, board) <= 10, 60000);
        QVERIFY(QFile(go).open(QIODevice::WriteOnly));
        // Which repaint the disk fills under depends on the machine's speed: a run may find them
        // all painted already; the settling below holds either way.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(full), 20000);
        // The disk has room again.
        QProcess prlimit;
        prlimit.start(QStringLiteral("prlimit"),
            {QStringLiteral("--pid"), QString::number(server.processId()),
                QStringLiteral("--fsize=unlimited:")});
        QVERIFY(prlimit.waitForFinished(10000));
        QCOMPARE(prlimit.exitCode(), 0);

        // Every repaint is painted, or dropped when it failed; the work failed; each shot takes
        // three repaints again.
        QTRY_COMPARE_WITH_TIMEOUT(painting(api, token, board), 0, 30000);
        QCOMPARE(waitForStatus(api, token, failing, {2, 3}, 10000), 3);
        for (const auto &shot : board) {
            for (int i = 0; i < 3; ++i)
                QCOMPARE(repaint(api, token, shot).code(), 10000);
        }
    }

    void textsWithoutUtf8FormAreRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body"); // %1: a shot's detail_id, %2: its picture's repaint_id
        QTest::addColumn<int>("code");

        const QString work
            = QStringLiteral("\"style_id\":\"4\",\"commentator_id\":\"2\",\"voice_speed\":\"1.0\","
                             "\"bgm_id\":\"0\",\"size_id\":\"2\",\"is_description\":false,"
                             "\"is_subtitles\":false");
        QTest::newRow("edited text") << "/api/video/setText"
                                     << QStringLiteral("{\"detail_id\":%1,\"text\":\"雨停了\\ud800\"}")
                                     << 40000;
        QTest::newRow("low half alone")
            << "/api/video/setText" << QStringLiteral("{\"detail_id\":%1,\"text\":\"\\udc00雨停了\"}")
            << 40000;
        QTest::newRow("key") << "/api/video/setText"
                             << QStringLiteral("{\"detail_id\":%1,\"text\":\"雨停了\",\"\\ud800\":1}")
                             << 40000;
        QTest::newRow("repaint description")
            << "/api/video/startRepaint"
            << QStringLiteral(
                   "{\"detail_id\":%1,\"repaint_id\":%2,\"set_type\":\"2\",\"prompt_zh\":\"海\\ud800\"}")
            << 40000;
        QTest::newRow("submitted segment")
            << "/api/video/worksSubmit"
            << QStringLiteral("{\"texts\":[{\"text\":\"海边\\ud83d的小镇\"}],") + work + QStringLiteral("}")
            << 40000;
        QTest::newRow("segment inside the texts text")
            << "/api/video/worksSubmit"
            << QStringLiteral("{\"texts\":\"[{\\\"text\\\":\\\"海边\\\\ud800的小镇\\\"}]\",") + work
                + QStringLiteral("}")
            << 40000;
        QTest::newRow("feedback") << "/api/feedback"
                                  << QStringLiteral("{\"content\":\"举报\\ud800\",\"contact\":\"\"}")
                                  << 40000;
        QTest::newRow("guest identity")
            << "/api/touristLogin" << QStringLiteral("{\"tourist_id\":\"guest-\\udbff\"}") << 40000;
        // A whole pair is a character like any other.
        QTest::newRow("pair") << "/api/video/setText"
                              << QStringLiteral("{\"detail_id\":%1,\"text\":\"雨停了\\ud83d\\ude00\"}")
                              << 10000;
    }

    void textsWithoutUtf8FormAreRefused()
    {
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(int, code);
        const ApiCaller api = this->api();
        if (m_writer.isEmpty()) {
            m_writer = api.guestToken(QStringLiteral("writer"));
            m_writerWork = submit(api, m_writer, {m_writerText});
            QCOMPARE(waitForStatus(api, m_writer, m_writerWork, {2, 3}), 2);
            m_writerShot = shotsOf(api, m_writer, m_writerWork).value(0);
        }
        const QByteArray raw = body.arg(m_writerShot.first).arg(m_writerShot.second).toUtf8();
        const ApiCaller::Reply reply = api.postRaw(path, raw, m_writer);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.code(), code);

        if (code == 10000 && path.endsWith(QLatin1String("setText")))
            m_writerText = QJsonDocument::fromJson(raw).object().value("text").toString();

        // The shot holds the accepted edit whole, or what it had; the reply is valid UTF-8.
        const ApiCaller::Reply list
            = api.post(QStringLiteral("/api/video/worksDetailList"), {{"work_id", m_writerWork}}, m_writer);
        QCOMPARE(QString::fromUtf8(list.body).toUtf8(), list.body);
        QCOMPARE(list.data().toObject().value("list").toArray().first().toObject().value("text").toString(),
            m_writerText);
    }
};

QTEST_MAIN(FairQueueTest)
#include "FairQueueTest.moc"
