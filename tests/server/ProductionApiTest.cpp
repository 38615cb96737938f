/*
 * Drives a service launched by the test through its HTTP API and checks that submitted works
 * become finished MP4 videos. Each test signs in as its own guest, submits texts with
 * `submission`, and polls the works list with `waitForStatus` until the status is 2 (made) or 3
 * (failed). Downloaded videos and covers go to `m_scratch` and are probed with ffprobe and ffmpeg,
 * which must be on the PATH. Expected lengths come from `shotFrames`, which voices the same texts
 * through `SoundMaker` and rounds each shot to whole 25 fps frames. Two tests launch their own
 * service behind a script named ffmpeg, to cause failures.
 */
#include "ApiCaller.h"
#include "ServerLauncher.h"
#include "SoundMaker.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// The production line seen through the API: submitted works become MP4s with the narration,
// the music and the subtitles asked for; failures end at status 3; a restart finishes what it
// interrupted; works are taken in order. Media are small (a quarter of the catalogue's sizes).
class ProductionApiTest : public QObject
{
    Q_OBJECT

    ServerLauncher m_server{{QStringLiteral("--media-scale"), QStringLiteral("0.25"),
        QStringLiteral("--workers"), QStringLiteral("2")}};
    // Holds the downloaded videos and covers and the expected-narration WAV. Each download into it
    // overwrites the file of the same name, and the folder goes when the test object is destroyed.
    QTemporaryDir m_scratch;

    // The service takes the shots as a JSON array serialised into one compact string, not as a
    // nested array. Each shot is sent as not sensitive and with an empty description.
    static QString textsField(const QStringList &texts)
    {
        QJsonArray segments;
        for (const QString &text : texts)
            segments << QJsonObject{{"text", text}, {"is_sensitive", false}, {"description", ""}};
        return QString::fromUtf8(QJsonDocument(segments).toJson(QJsonDocument::Compact));
    }

    // Identifiers go as decimal strings and the two switches as JSON booleans. The style is always
    // 4, and the defaults ask for voice 2, music 3 and size 2 (16:9).
    static QJsonObject submission(const QStringList &texts, int voice = 2, int bgm = 3, int size = 2,
        bool subtitles = true, bool description = true)
    {
        return {{"texts", textsField(texts)}, {"style_id", "4"}, {"commentator_id", QString::number(voice)},
            {"voice_speed", "1.0"}, {"bgm_id", QString::number(bgm)}, {"size_id", QString::number(size)},
            {"is_description", description}, {"is_subtitles", subtitles}};
    }

    // The limit of 300 keeps all of one guest's works on a single page. A reply of any other shape
    // falls through Qt's JSON accessors to an empty array.
    static QJsonArray works(const ApiCaller &api, const QString &token)
    {
        return api.post(QStringLiteral("/api/video/works"), {{"limit", 300}}, token)
            .data()
            .toObject()
            .value("data")
            .toArray();
    }

    // Returns an empty object when the work is not listed, so a status read from it with
    // `toInt(-1)` gives -1.
    static QJsonObject work(const ApiCaller &api, const QString &token, qint64 workId)
    {
        for (const QJsonValue &item : works(api, token)) {
            if (item.toObject().value("work_id").toInteger() == workId)
                return item.toObject();
        }
        return {};
    }

    // Polls every 20 ms. It returns the first wanted status it sees; on timeout it returns the
    // last status seen, or -1 if the work was never listed, so a `QCOMPARE` on the result shows
    // where the work got stuck.
    static int waitForStatus(
        const ApiCaller &api, const QString &token, qint64 workId, QList<int> wanted, int timeoutMs = 90000)
    {
        QDeadlineTimer deadline(timeoutMs);
        int status = -1;
        // A do-while so that the status is read at least once, even with a zero timeout.
        do {
            status = work(api, token, workId).value("status").toInt(-1);
            if (wanted.contains(status))
                return status;
            QTest::qWait(20);
        } while (!deadline.hasExpired());
        return status;
    }

    // Runs a tool and returns its output (stdout and stderr).
    static QString run(const QString &program, const QStringList &arguments)
    {
        // The channels are merged because the ffmpeg filters used here (volumedetect, ebur128)
        // report on stderr.
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        // Waits at most 60 s. The output is read afterwards, so a tool still running at that point
        // gives only what it printed so far.
        process.waitForFinished(60000);
        return QString::fromUtf8(process.readAll());
    }

    static double seconds(const QString &file)
    {
        // `csv=p=0` prints the bare duration, for example "5.600000". Output that does not parse
        // gives 0, which then fails the tolerance checks.
        return run(QStringLiteral("ffprobe"),
            {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file})
            .trimmed()
            .toDouble();
    }

    // How many video frames each shot lasts: its narration as the sound maker speaks it in voice
    // 2 ("子墨") at speed 1.0, breath included (or the reading time of a silent shot), rounded up
    // to whole frames, and at least 1.5 s.
    QList<qint64> shotFrames(const QStringList &texts, int voice)
    {
        QList<qint64> frames;
        for (const QString &text : texts) {
            // A shot without a voice lasts its reading time: 0.22 s per UTF-16 code unit, at least
            // 2 s. For example, 14 characters give 3.08 s.
            double spoken = std::max(2.0, text.size() * 0.22);
            // Voice 0 means no narration. Any other voice is timed with the single set of speaker
            // settings below, so only voices 0 and 2 match what the service does.
            if (voice != 0) {
                SoundMaker::Narration narration;
                QString error;
                if (!SoundMaker::speak(QJsonObject{{"variant", "m3"}, {"pitch", 38}, {"pace", 0.92}}, 1.0,
                        {text}, m_scratch.filePath(QStringLiteral("expected.wav")), &narration, &error))
                    qWarning() << error;
                // The length of the WAV that was actually synthesised, including breath, replaces
                // the reading time.
                spoken = narration.seconds;
            }
            // The -1e-9 stops a product that is a whole number in exact arithmetic from rounding
            // up one frame because of floating point (3.08 s gives 77 frames, not 78). 38 frames
            // is the 1.5 s floor (37.5 rounded up).
            frames << std::max<qint64>(38, qint64(std::ceil(spoken * 25 - 1e-9)));
        }
        return frames;
    }

    // The length of the video made of those shots: their frames and the half-second tail.
    double narration(const QStringList &texts, int voice)
    {
        // Starts with the 13 tail frames (0.52 s). Shots of 77 and 50 frames give (13 + 127) / 25
        // = 5.6 s.
        qint64 total = 13;
        for (qint64 frames : shotFrames(texts, voice))
            total += frames;
        return total / 25.0;
    }

    // Starts the service with the given script first on its PATH as ffmpeg.
    static bool startWithFfmpeg(ServerLauncher &server, const QTemporaryDir &tools, const QByteArray &script)
    {
        // The script is written into `tools` under the name ffmpeg, and that folder is put first
        // on the service's PATH, so every encoder call made by the service runs it.
        const bool started = server.startWithTool(tools.path(), QStringLiteral("ffmpeg"), script);
        if (!started)
            qWarning() << server.errorString();
        return started;
    }

    // Only the URL's path is fetched, so the host and port inside the returned address do not
    // matter.
    QString download(const ApiCaller &api, const QString &url, const QString &name)
    {
        const ApiCaller::Reply reply = api.fetch(QUrl(url).path());
        const QString path = m_scratch.filePath(name);
        QFile file(path);
        // Returns an empty string on a non-200 reply, on a file that cannot be opened, or on a
        // short write, so the callers' `isEmpty` checks fail early.
        if (reply.status != 200 || !file.open(QIODevice::WriteOnly)
            || file.write(reply.body) != reply.body.size())
            return QString();
        return path;
    }

private slots:
    // One service with two workers is started for the whole class. It is reused by every test
    // except the two that launch their own broken service.
    void initTestCase()
    {
        QVERIFY(m_scratch.isValid());
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    }

    // Size 2 is 16:9 and size 1 is 9:16; at a quarter of 1280 by 720 these become 320 by 180 and
    // 180 by 320. Voice 0 and music 0 mean none of each.
    void aWorkBecomesANarratedVideo_data()
    {
        QTest::addColumn<int>("voice");
        QTest::addColumn<int>("bgm");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("subtitles");
        QTest::addColumn<QSize>("pixels");
        QTest::newRow("voice, music, subtitles, 16:9") << 2 << 3 << 2 << true << QSize(320, 180);
        QTest::newRow("voice only, 9:16") << 2 << 0 << 1 << false << QSize(180, 320);
        QTest::newRow("no narration, music") << 0 << 5 << 2 << true << QSize(320, 180);
    }
    void aWorkBecomesANarratedVideo()
    {
        QFETCH(int, voice);
        QFETCH(int, bgm);
        QFETCH(int, size);
        QFETCH(bool, subtitles);
        QFETCH(QSize, pixels);
        const ApiCaller api(m_server.url());
        // The row tag makes the guest different for each row, so every row sees only its own work.
        const QString token = api.guestToken(QStringLiteral("maker-") + QTest::currentDataTag());
        const QStringList texts{
            QStringLiteral("夜里下起了雨，城市的灯亮了。"), QStringLiteral("她撑着伞走过小桥。")};
        const ApiCaller::Reply submitted = api.post(
            QStringLiteral("/api/video/worksSubmit"), submission(texts, voice, bgm, size, subtitles), token);
        // 10000 is the service's success code.
        QCOMPARE(submitted.code(), 10000);
        const qint64 workId = submitted.data().toObject().value("work_id").toInteger();
        // Waits for either final status so that a failure returns at once, rather than after the
        // whole timeout, and shows as 3.
        QCOMPARE(waitForStatus(api, token, workId, {2, 3}), 2);

        const QJsonObject item = work(api, token, workId);
        // Every row asks for a description (the `submission` default).
        QVERIFY(!item.value("description").toString().isEmpty());
        const QString video = download(api, item.value("video_url").toString(), QStringLiteral("video.mp4"));
        QVERIFY(!video.isEmpty());
        // The compact form prints one line per stream, such as
        // "codec_name=h264|width=320|height=180|pix_fmt=yuv420p". The audio line carries only its
        // codec name.
        const QString streams = run(QStringLiteral("ffprobe"),
            {"-v", "error", "-show_entries", "stream=codec_name,width,height,pix_fmt", "-of", "compact=p=0",
                video});
        QVERIFY2(streams.contains(QStringLiteral("codec_name=h264|width=%1|height=%2|pix_fmt=yuv420p")
                                      .arg(pixels.width())
                                      .arg(pixels.height())),
            qPrintable(streams));
        QVERIFY2(streams.contains(QLatin1String("codec_name=aac")), qPrintable(streams));
        const double expected = narration(texts, voice);
        // The tolerance of 0.05 s is a little over one frame (0.04 s).
        QVERIFY2(std::abs(seconds(video) - expected) <= 0.05,
            qPrintable(QStringLiteral("video %1 s, narration %2 s").arg(seconds(video)).arg(expected)));
        // The index comes first, so players can start before the whole file is there.
        QFile mp4(video);
        QVERIFY(mp4.open(QIODevice::ReadOnly));
        const QByteArray bytes = mp4.readAll();
        // Both searches find the first occurrence. A missing "mdat" returns -1, which also fails
        // the check.
        QVERIFY(bytes.indexOf("moov") >= 0 && bytes.indexOf("moov") < bytes.indexOf("mdat"));
        // Never clipping.
        const QString volume = run(
            QStringLiteral("ffmpeg"), {"-v", "info", "-i", video, "-af", "volumedetect", "-f", "null", "-"});
        // volumedetect reports the peak in its info-level log, for example "max_volume: -1.3 dB".
        const auto peak = QRegularExpression(QStringLiteral("max_volume: (-?[0-9.]+) dB")).match(volume);
        QVERIFY2(peak.hasMatch(), qPrintable(volume.right(400)));
        // At least 1 dB of headroom below full scale.
        QVERIFY2(peak.captured(1).toDouble() <= -1.0, qPrintable(peak.captured(0)));

        const QString cover
            = download(api, item.value("video_cover_url").toString(), QStringLiteral("cover.png"));
        // The cover is a picture at the video's own size.
        QCOMPARE(QImage(cover).size(), pixels);
    }

    void theDescriptionKeepsTheFirstShotAsWritten()
    {
        const ApiCaller api(m_server.url());
        const QString token = api.guestToken(QStringLiteral("describer"));
        // A place marker of the text's own must stay text.
        const QStringList texts{QStringLiteral("销量增长了%1倍。")};
        const ApiCaller::Reply submitted
            = api.post(QStringLiteral("/api/video/worksSubmit"), submission(texts, 0, 0), token);
        QCOMPARE(submitted.code(), 10000);
        const qint64 workId = submitted.data().toObject().value("work_id").toInteger();
        QCOMPARE(waitForStatus(api, token, workId, {2, 3}), 2);
        QCOMPARE(work(api, token, workId).value("description").toString(),
            QStringLiteral("「销量增长了%1倍。」1个镜头的画面故事，童话绘本画风。"));
    }

    // Read back from the file: as many frames as the shots and the tail, one timestamp each,
    // every picture starting (on a key frame) exactly where its narration starts, the sound as
    // long as the picture, at -16 LUFS. Shots with nothing to speak still last 1.5 s.
    void pictureAndNarrationStayInSync()
    {
        const ApiCaller api(m_server.url());
        const QString token = api.guestToken(QStringLiteral("in-sync"));
        // The second shot has only punctuation, so nothing is spoken and it rests on the 38-frame
        // floor.
        const QStringList texts{QStringLiteral("清晨，海边的渔村醒来了，老渔夫推着小船下了海。"),
            QStringLiteral("。。。"), QStringLiteral("一只鸟飞向远方的大海。"), QStringLiteral("雨停了。")};
        const ApiCaller::Reply submitted
            = api.post(QStringLiteral("/api/video/worksSubmit"), submission(texts), token);
        QCOMPARE(submitted.code(), 10000);
        const qint64 workId = submitted.data().toObject().value("work_id").toInteger();
        QCOMPARE(waitForStatus(api, token, workId, {2, 3}), 2);
        const QString video = download(
            api, work(api, token, workId).value("video_url").toString(), QStringLiteral("sync.mp4"));
        QVERIFY(!video.isEmpty());

        // `starts` holds the first frame of each shot, followed by the frame where the tail
        // begins. Shots of 80, 38, 60 and 30 frames give {0, 80, 118, 178, 208} and 221 frames in
        // all.
        const QList<qint64> frames = shotFrames(texts, 2);
        QList<qint64> starts{0};
        for (qint64 shot : frames)
            starts << starts.last() + shot;
        const qint64 total = starts.last() + 13;
        QVERIFY(frames.at(1) >= 38);

        // Each line is "key_frame,pts_time", for example "1,0.000000".
        const QStringList pictures = run(QStringLiteral("ffprobe"),
            {"-v", "error", "-select_streams", "v", "-show_entries", "frame=key_frame,pts_time", "-of",
                "csv=p=0", video})
                                         .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The frame count must match exactly, so a dropped or duplicated frame anywhere fails
        // here.
        QCOMPARE(qint64(pictures.size()), total);
        QList<qint64> keys;
        for (qsizetype i = 0; i < pictures.size(); ++i) {
            const QStringList fields = pictures.at(i).split(QLatin1Char(','));
            // One timestamp per frame, in order, 1/25 s apart: no frame shown twice or skipped.
            QVERIFY2(std::abs(fields.value(1).toDouble() - i / 25.0) < 0.001, qPrintable(pictures.at(i)));
            if (fields.value(0) == QLatin1String("1"))
                keys << i;
        }
        // Stops before the last entry: that one is where the tail begins, not where a shot begins.
        for (qsizetype i = 0; i + 1 < starts.size(); ++i)
            QVERIFY2(keys.contains(starts.at(i)),
                qPrintable(QStringLiteral("no cut at frame %1").arg(starts.at(i))));

        // One line per stream, such as "video,8.840000" and "audio,8.832000".
        const QStringList lengths = run(QStringLiteral("ffprobe"),
            {"-v", "error", "-show_entries", "stream=codec_type,duration", "-of", "csv=p=0", video})
                                        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        double pictureSeconds = 0;
        double soundSeconds = 0;
        for (const QString &line : lengths) {
            if (line.startsWith(QLatin1String("video,")))
                pictureSeconds = line.section(QLatin1Char(','), 1).toDouble();
            else if (line.startsWith(QLatin1String("audio,")))
                soundSeconds = line.section(QLatin1Char(','), 1).toDouble();
        }
        QVERIFY2(std::abs(pictureSeconds - total / 25.0) < 0.001, qPrintable(lengths.join(' ')));
        // The sound may differ from the picture by at most one frame (0.04 s).
        QVERIFY2(std::abs(soundSeconds - pictureSeconds) <= 0.04, qPrintable(lengths.join(' ')));

        const QString loudness
            = run(QStringLiteral("ffmpeg"), {"-nostats", "-i", video, "-af", "ebur128", "-f", "null", "-"});
        // ebur128 prints running values and then a summary. The summary's "I:" line is the last
        // match, so the loop keeps the integrated loudness of the whole file.
        const auto integrated
            = QRegularExpression(QStringLiteral("I:\\s+(-?[0-9.]+) LUFS")).globalMatch(loudness);
        double lufs = 0;
        for (auto it = integrated; it.hasNext();)
            lufs = it.next().captured(1).toDouble();
        // -16 LUFS with 1.5 LU of margin either way.
        QVERIFY2(lufs >= -17.5 && lufs <= -14.5, qPrintable(QString::number(lufs)));
    }

    void aFailingStageFailsTheWork()
    {
        // An ffmpeg that always fails.
        QTemporaryDir tools;
        // A separate service, so the shared one keeps its working ffmpeg. Both it and the tools
        // folder go at the end of this function.
        ServerLauncher broken({QStringLiteral("--media-scale"), QStringLiteral("0.25")});
        QVERIFY(startWithFfmpeg(broken, tools, "#!/bin/sh\necho 'simulated encoder failure' >&2\nexit 1\n"));

        const ApiCaller api(broken.url());
        const QString token = api.guestToken(QStringLiteral("unlucky"));
        const ApiCaller::Reply submitted = api.post(
            QStringLiteral("/api/video/worksSubmit"), submission({QStringLiteral("一句话。")}), token);
        QCOMPARE(submitted.code(), 10000);
        const qint64 workId = submitted.data().toObject().value("work_id").toInteger();
        // Status 3 is expected, not a wait that runs out.
        QCOMPARE(waitForStatus(api, token, workId, {2, 3}), 3);
        const QJsonObject item = work(api, token, workId);
        // A failed work carries no video address.
        QCOMPARE(item.value("video_url").toString(), QString());
        // Out of the queue: the work can be assembled again.
        const ApiCaller::Reply again = api.post(QStringLiteral("/api/video/worksSubmitRepaint"),
            {{"work_id", workId}, {"is_description", false}, {"is_subtitles", true}, {"bgm_id", "0"}}, token);
        QCOMPARE(again.code(), 10000);
    }

    // A failure the store cannot record at once (the disk still full) is recorded as soon as it
    // can be, without a restart: the work leaves the queue and can be assembled again. The full
    // disk comes from an ffmpeg that lowers the service's file size limit to nothing and fails.
    void aFailureOnAFullDiskStillLeavesTheQueue()
    {
        QTemporaryDir tools;
        // The marker file exists once the script has lowered the limit. Its presence is what makes
        // later runs of the script skip that step.
        const QString marker = tools.filePath(QStringLiteral("disk-full"));
        // The default worker count is used here.
        ServerLauncher full({QStringLiteral("--media-scale"), QStringLiteral("0.25")});
        // Only the first time: later works fail as on any broken encoder.
        QVERIFY(startWithFfmpeg(full, tools,
            QStringLiteral("#!/bin/sh\n[ -e '%1' ] || { prlimit --pid $PPID --fsize=1: && touch '%1'; }\n"
                           "echo 'No space left on device' >&2\nexit 1\n")
                .arg(marker)
                .toUtf8()));

        const ApiCaller api(full.url());
        const QString token = api.guestToken(QStringLiteral("full-disk"));
        const ApiCaller::Reply submitted = api.post(
            QStringLiteral("/api/video/worksSubmit"), submission({QStringLiteral("一句话。")}), token);
        QCOMPARE(submitted.code(), 10000);
        const qint64 workId = submitted.data().toObject().value("work_id").toInteger();
        // The script has run at least once, so the service can no longer write files.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 60000);
        // Nothing can be written now, so the work still shows as being made.
        QCOMPARE(work(api, token, workId).value("status").toInt(), 1);
        // The disk has room again.
        QCOMPARE(run(QStringLiteral("prlimit"),
                     {QStringLiteral("--pid"), QString::number(full.processId()),
                         QStringLiteral("--fsize=unlimited:")}),
            QString());
        // With room again the failure must be stored within 10 s, and the service is not restarted
        // in between.
        QCOMPARE(waitForStatus(api, token, workId, {2, 3}, 10000), 3);
        const ApiCaller::Reply next = api.post(
            QStringLiteral("/api/video/worksSubmit"), submission({QStringLiteral("又一句话。")}), token);
        QCOMPARE(next.code(), 10000);
        // No work is ahead of the new one, so the failed work is no longer counted in the queue.
        QCOMPARE(next.data().toObject().value("wait_work_num").toInt(), 0);
        const ApiCaller::Reply again = api.post(QStringLiteral("/api/video/worksSubmitRepaint"),
            {{"work_id", workId}, {"is_description", false}, {"is_subtitles", true}, {"bgm_id", "0"}}, token);
        QCOMPARE(again.code(), 10000);
    }

    // Restarts the shared service while a four-shot work is in production and checks that it
    // finishes with the right length.
    void aRestartMidProductionStillFinishesTheWork()
    {
        const ApiCaller api(m_server.url());
        const QString token = api.guestToken(QStringLiteral("patient"));
        const QStringList texts{QStringLiteral("第一幕，山谷里起了雾。"),
            QStringLiteral("第二幕，少年走进森林。"), QStringLiteral("第三幕，他在溪边停下。"),
            QStringLiteral("第四幕，天黑了。")};
        const ApiCaller::Reply submitted
            = api.post(QStringLiteral("/api/video/worksSubmit"), submission(texts), token);
        // Four shots keep the work in production long enough for the poll below to see status 1.
        const qint64 workId = submitted.data().toObject().value("work_id").toInteger();
        // Status 1 means the work is in production. Seeing 2 or 3 here fails the test, because the
        // restart would then interrupt nothing.
        QCOMPARE(waitForStatus(api, token, workId, {1, 2, 3}), 1);
        QVERIFY2(m_server.restart(), qPrintable(m_server.errorString()));
        // A new caller, because the service's address can change across a restart. The guest token
        // from before is reused and must still be accepted.
        const ApiCaller after(m_server.url());
        QCOMPARE(waitForStatus(after, token, workId, {2, 3}), 2);
        const QString video = download(
            after, work(after, token, workId).value("video_url").toString(), QStringLiteral("restarted.mp4"));
        QVERIFY(std::abs(seconds(video) - narration(texts, 2)) <= 0.05);
    }

    // Submits four works to the two-worker service and watches them until all are done.
    void worksAreMadeInQueueOrderByTwoWorkers()
    {
        const ApiCaller api(m_server.url());
        const QString token = api.guestToken(QStringLiteral("busy"));
        QList<qint64> ids;
        for (int i = 0; i < 4; ++i) {
            const ApiCaller::Reply reply = api.post(QStringLiteral("/api/video/worksSubmit"),
                submission(
                    {QStringLiteral("第%1个作品的第一句。").arg(i + 1), QStringLiteral("然后是第二句。")}),
                token);
            QCOMPARE(reply.code(), 10000);
            // Each submission waits behind the ones before it.
            QCOMPARE(reply.data().toObject().value("wait_work_num").toInt(), i);
            // The service's estimate of when the work will be finished, in seconds, must be
            // positive.
            QVERIFY(reply.data().toObject().value("pre_finished_second").toInt() > 0);
            ids << reply.data().toObject().value("work_id").toInteger();
        }
        // Four works with two workers must all be finished within 120 s.
        QDeadlineTimer deadline(120000);
        for (;;) {
            // A fresh snapshot on every round, so that all checks in one round read the same
            // moment.
            QHash<qint64, QJsonObject> byId;
            for (const QJsonValue &item : works(api, token))
                byId.insert(item.toObject().value("work_id").toInteger(), item.toObject());
            int making = 0;
            int unfinishedBefore = 0;
            bool allDone = true;
            for (int i = 0; i < ids.size(); ++i) {
                const QJsonObject item = byId.value(ids.at(i));
                const int status = item.value("status").toInt();
                // A failure here stops the test at once rather than waiting for the deadline.
                QVERIFY(status != 3);
                making += status == 1;
                allDone = allDone && status == 2;
                // Taken in order: a work never starts while one before it still waits.
                if (status >= 1 && i > 0)
                    QVERIFY2(byId.value(ids.at(i - 1)).value("status").toInt() >= 1, "taken out of order");
                // A waiting work must report as many works ahead of it as there are earlier works
                // in `ids` still waiting or being made. With statuses {2, 1, 0, 0}, the third work
                // expects 1 and the fourth expects 2.
                if (status == 0)
                    QCOMPARE(item.value("wait_work_num").toInt(), unfinishedBefore);
                unfinishedBefore += status <= 1;
            }
            // At most two works at status 1 at the same moment, one per worker.
            QVERIFY2(making <= 2, "more works made at once than workers");
            if (allDone)
                break;
            QVERIFY(!deadline.hasExpired());
            QTest::qWait(25);
        }
    }
};

QTEST_MAIN(ProductionApiTest)
#include "ProductionApiTest.moc"
