/*
 * Starts one server for the whole run, takes a guest token once, and then exercises the
 * home-screen endpoints, checking both the reply envelope (code and data) and the bytes behind
 * every link a reply hands back. Each slot builds a fresh ApiCaller from the launcher's URL, so
 * slots share only the server process and m_token, and server-side state such as bookings carries
 * over between them in declaration order. Streamed article replies bypass ApiCaller: streamSend
 * drives httplib directly so a slot can inspect each chunk as it arrives. initTestCase must
 * succeed first, because every other slot needs the running server and the stored token.
 */
#include "ApiCaller.h"
#include "ChildProcesses.h"
#include "ServerLauncher.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <httplib.h>

#include <future>

// Templates and the written article (streamed and whole), tutorials, live cards, the floating
// tip, the pages outside the API, media with byte ranges, and the developer page.
class HomeApiTest : public QObject
{
    Q_OBJECT

private:
    // Started once in initTestCase; the media slot watches this same process for child processes,
    // so it must not be restarted between slots.
    ServerLauncher m_server;
    // Guest token for "home-user", sent as the Authorization header; anything booked under it
    // stays booked for the later slots.
    QString m_token;

    // Holds only the base URL, so making one per call is cheap; the token is passed with each
    // request instead.
    ApiCaller api() const { return ApiCaller(m_server.url()); }

    // What one streamed send produced: the Content-Type header, every chunk in arrival order, and
    // their concatenation.
    struct Stream
    {
        std::string contentType;
        std::vector<std::string> pieces;
        std::string whole;
    };
    // Posts the body as compact JSON to /api/layout/send. response_handler captures the header
    // before any body arrives, and content_receiver runs once per chunk, which is why pieces keeps
    // the chunk boundaries the marker check relies on. Both return true so the transfer continues.
    // The result of send is ignored, so a failed connection yields an empty Stream that then fails
    // the caller's checks.
    Stream streamSend(const QJsonObject &body) const
    {
        httplib::Client client(m_server.url().host().toStdString(), m_server.url().port());
        // Allows up to 60 seconds between reads, so a slow pause during generation is not treated
        // as a dead connection.
        client.set_read_timeout(60, 0);
        Stream stream;
        httplib::Request req;
        req.method = "POST";
        req.path = "/api/layout/send";
        req.headers = {{"Authorization", m_token.toStdString()}, {"Content-Type", "application/json"}};
        req.body = QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString();
        req.response_handler = [&](const httplib::Response &res) {
            stream.contentType = res.get_header_value("Content-Type");
            return true;
        };
        req.content_receiver = [&](const char *data, size_t length, uint64_t, uint64_t) {
            stream.pieces.emplace_back(data, length);
            stream.whole.append(data, length);
            return true;
        };
        client.send(req);
        return stream;
    }

private slots:
    void initTestCase()
    {
        // Any start failure aborts every slot, with the launcher's error text shown.
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        m_token = api().guestToken(QStringLiteral("home-user"));
    }

    // The first layout of the first category must carry an id, title, description and a PNG icon;
    // its detail form must hold at least one text field (with a positive length limit) and one
    // select whose default is among its options. An id the server lacks, 9999, returns 40004.
    void templatesAndTheirForms()
    {
        const ApiCaller::Reply reply = api().post(QStringLiteral("/api/layout"), {}, m_token);
        QCOMPARE(reply.code(), 10000);
        const QJsonArray categories = reply.data().toArray();
        QVERIFY(categories.size() >= 2);
        const QJsonObject category = categories.first().toObject();
        QVERIFY(!category.value("category_name").toString().isEmpty());
        const QJsonObject layout = category.value("layout").toArray().first().toObject();
        QVERIFY(layout.value("layout_id").isDouble());
        QVERIFY(!layout.value("layout_title").toString().isEmpty());
        QVERIFY(layout.value("layout_description").isString());
        // Only the path is kept, so the fetch goes to the launched server whatever host the reply
        // names.
        QCOMPARE(api().fetch(QUrl(layout.value("layout_icon").toString()).path()).contentType,
            QByteArray("image/png"));

        // The id is sent as a string of its integer value, for example 12.0 becomes "12".
        const ApiCaller::Reply detail = api().post(QStringLiteral("/api/layout/detail"),
            {{"layout_id", QString::number(layout.value("layout_id").toInteger())}}, m_token);
        QCOMPARE(detail.code(), 10000);
        const QJsonArray form = detail.data().toObject().value("layout_form").toArray();
        QVERIFY(form.size() >= 2);
        bool sawText = false;
        bool sawSelect = false;
        for (const QJsonValue &v : form) {
            const QJsonObject field = v.toObject();
            QVERIFY(field.value("form_id").isDouble());
            QVERIFY(!field.value("form_name").toString().isEmpty());
            if (field.value("form_type") == QLatin1String("text")) {
                sawText = true;
                QVERIFY(field.value("form_max_len").toInt() > 0);
            } else if (field.value("form_type") == QLatin1String("select")) {
                sawSelect = true;
                const QJsonDocument options
                    = QJsonDocument::fromJson(field.value("form_options").toString().toUtf8());
                QVERIFY(options.isArray());
                QVERIFY(options.array().contains(field.value("form_default_value")));
            }
        }
        QVERIFY(sawText && sawSelect);
        QCOMPARE(
            api().post(QStringLiteral("/api/layout/detail"), {{"layout_id", "9999"}}, m_token).code(), 40004);
    }

    // With stream 0 the full article comes back in data.answer; it must contain the topic and
    // exceed 150 characters. An empty topic returns 40000, a code distinct from the 40004
    // not-found.
    void articleArrivesWhole()
    {
        const ApiCaller::Reply reply = api().post(QStringLiteral("/api/layout/send"),
            {{"layout_id", "12"}, {"topic", "一只怕黑的小刺猬"}, {"lesson", "勇敢"}, {"stream", 0}}, m_token);
        QCOMPARE(reply.code(), 10000);
        const QString answer = reply.data().toObject().value("answer").toString();
        QVERIFY(answer.contains(QStringLiteral("一只怕黑的小刺猬")));
        QVERIFY(answer.size() > 150);
        QCOMPARE(api()
                     .post(QStringLiteral("/api/layout/send"),
                         {{"layout_id", "12"}, {"topic", ""}, {"stream", 0}}, m_token)
                     .code(),
            40000);
    }

    // The stream is the article text, then "[DONE]", then a JSON summary whose answer must equal
    // the streamed text exactly. Example: whole "abc[DONE]{…}" gives marker 3, text "abc", and the
    // summary parsed from offset 9, since 6 is the marker's length.
    void articleStreamsTextThenMarkerThenSummary()
    {
        const Stream stream = streamSend({{"layout_id", "11"}, {"topic", "书生在破庙里捡到会说话的玉佩"},
            {"tone", "奇幻"}, {"details", ""}, {"stream", 1}});
        QVERIFY(QString::fromStdString(stream.contentType).contains(QStringLiteral("event-stream")));
        // More than ten chunks shows the reply really streamed rather than arriving in one write.
        QVERIFY(stream.pieces.size() > 10);
        const size_t marker = stream.whole.find("[DONE]");
        QVERIFY(marker != std::string::npos);
        const QString text = QString::fromStdString(stream.whole.substr(0, marker));
        QVERIFY(text.contains(QStringLiteral("书生在破庙里捡到会说话的玉佩")));
        const QJsonDocument summary
            = QJsonDocument::fromJson(QByteArray::fromStdString(stream.whole.substr(marker + 6)));
        QVERIFY(summary.isObject());
        QCOMPARE(summary.object().value("code").toInt(), 10000);
        QCOMPARE(summary.object().value("data").toObject().value("answer").toString(), text);
        // The marker never shares a piece with the summary.
        for (const std::string &piece : stream.pieces) {
            // Any chunk carrying the marker must hold no '{', so a reader can split on chunk
            // boundaries without parsing JSON mixed with the marker.
            if (piece.find("[DONE]") != std::string::npos)
                QVERIFY(piece.find('{') == std::string::npos);
        }
    }

    // Limit 200 asks for the whole list, which sits one level deeper, under data.data. The cover
    // must decode as an image and the video must be MP4 with moov ahead of mdat.
    void tutorialsAreRealVideos()
    {
        const ApiCaller::Reply reply
            = api().post(QStringLiteral("/api/video/course"), {{"limit", 200}}, m_token);
        QCOMPARE(reply.code(), 10000);
        const QJsonArray videos = reply.data().toObject().value("data").toArray();
        QVERIFY(videos.size() >= 3);
        const QJsonObject video = videos.first().toObject();
        QVERIFY(!video.value("title").toString().isEmpty());
        QVERIFY(video.value("description").isString());
        QVERIFY(video.value("video_duration").toInt() > 0);
        QVERIFY(!QImage::fromData(api().fetch(QUrl(video.value("video_cover_url").toString()).path()).body)
                     .isNull());

        const QString path = QUrl(video.value("video_url").toString()).path();
        const ApiCaller::Reply whole = api().fetch(path);
        QCOMPARE(whole.status, 200);
        QCOMPARE(whole.contentType, QByteArray("video/mp4"));
        // +faststart puts the index (moov) before the media data (mdat).
        QVERIFY(whole.body.indexOf("moov") >= 0);
        QVERIFY(whole.body.indexOf("moov") < whole.body.indexOf("mdat"));

        // Ranges are inclusive, so 100-1123 covers 1124 − 100 = 1024 bytes, matching mid(100,
        // 1024).
        const ApiCaller::Reply part = api().fetch(path, {{"Range", "bytes=100-1123"}});
        QCOMPARE(part.status, 206);
        QCOMPARE(part.body, whole.body.mid(100, 1024));
        // A suffix range, so the server must return exactly the last 16 bytes.
        const ApiCaller::Reply tail = api().fetch(path, {{"Range", "bytes=-16"}});
        QCOMPARE(tail.status, 206);
        QCOMPARE(tail.body, whole.body.right(16));
        // A start 10 bytes past the end cannot be satisfied, so the answer is 416 rather than an
        // empty 206.
        QCOMPARE(
            api().fetch(path, {{"Range", QStringLiteral("bytes=%1-").arg(whole.body.size() + 10)}}).status,
            416);
    }

    // Two concurrent fetches of the same unmade video: while its tool runs, an unrelated API call
    // must still answer and the first fetch must still be pending, and afterwards both fetches
    // receive identical bytes.
    void makingMediaHoldsUpOnlyItsOwnRequests()
    {
        // Nothing has asked for these videos yet, so each is made now (a few seconds of ffmpeg).
        auto first = std::async(
            std::launch::async, [this] { return api().fetch(QStringLiteral("/media/course/3.mp4")); });
        auto second = std::async(
            std::launch::async, [this] { return api().fetch(QStringLiteral("/media/course/3.mp4")); });
        // The making is under way once its tool runs.
        QTRY_VERIFY_WITH_TIMEOUT(!childrenOf(m_server.processId()).isEmpty(), 10000);
        QCOMPARE(api().post(QStringLiteral("/api/user"), {}, m_token).code(), 10000);
        // A zero wait polls the future without blocking.
        QVERIFY(first.wait_for(std::chrono::seconds(0)) != std::future_status::ready);
        const ApiCaller::Reply a = first.get();
        const ApiCaller::Reply b = second.get();
        QCOMPARE(a.status, 200);
        QCOMPARE(a.body, b.body);
    }

    // The section lists at least two items, exactly one live (is_show 1), none booked yet under
    // m_token. Item 1 is booked: the reply already carries the updated section, a fresh list
    // agrees, and an unknown course id, 555, returns 40004.
    void bookingChangesTheLiveSection()
    {
        const ApiCaller::Reply list = api().get(QStringLiteral("/api/course/list"), {}, m_token);
        QCOMPARE(list.code(), 10000);
        const QJsonObject section = list.data().toObject();
        QVERIFY(!section.value("title").toString().isEmpty());
        const QJsonArray content = section.value("content").toArray();
        QVERIFY(content.size() >= 2);
        int live = 0;
        for (const QJsonValue &v : content) {
            const QJsonObject item = v.toObject();
            QVERIFY(item.value("is_show").isDouble());
            QVERIFY(item.value("type").isDouble());
            QVERIFY(item.value("start_time").isString());
            QVERIFY(item.value("pc_live_room_url").isString());
            QVERIFY(item.value("pc_douyin_url").isString());
            QCOMPARE(item.value("is_book").toInt(), 0);
            // The comparison adds as 0 or 1, counting live items.
            live += item.value("is_show").toInt() == 1;
        }
        QCOMPARE(live, 1);
        const QJsonObject announced = content.at(1).toObject();
        QCOMPARE(api().fetch(QUrl(announced.value("pc_douyin_url").toString()).path()).status, 200);
        QCOMPARE(api().fetch(QUrl(announced.value("thumb").toString()).path()).contentType,
            QByteArray("image/png"));

        const ApiCaller::Reply booked = api().get(QStringLiteral("/api/course/book"),
            {{"course_id", QString::number(announced.value("id").toInteger())}, {"device", "dev-1"}},
            m_token);
        QCOMPARE(booked.code(), 10000);
        QCOMPARE(
            booked.data().toObject().value("content").toArray().at(1).toObject().value("is_book").toInt(), 1);
        QCOMPARE(api()
                     .get(QStringLiteral("/api/course/list"), {}, m_token)
                     .data()
                     .toObject()
                     .value("content")
                     .toArray()
                     .at(1)
                     .toObject()
                     .value("is_book")
                     .toInt(),
            1);
        QCOMPARE(
            api()
                .get(QStringLiteral("/api/course/book"), {{"course_id", "555"}, {"device", "d"}}, m_token)
                .code(),
            40004);
    }

    // A new guest token means item 1 starts unbooked whatever the previous slot did. The lambda
    // refetches the list on every call, so the second call reads stored state rather than the
    // booking reply.
    void bookingWithoutADeviceIsKept()
    {
        const QString token = api().guestToken(QStringLiteral("booker-without-device"));
        auto announced = [&] {
            return api()
                .get(QStringLiteral("/api/course/list"), {}, token)
                .data()
                .toObject()
                .value("content")
                .toArray()
                .at(1)
                .toObject();
        };
        const ApiCaller::Reply booked = api().get(QStringLiteral("/api/course/book"),
            {{"course_id", QString::number(announced().value("id").toInteger())}}, token);
        QCOMPARE(booked.code(), 10000);
        // Kept, not just reported: a fresh list shows it booked.
        QCOMPARE(announced().value("is_book").toInt(), 1);
    }

    // The tip must be shown, and each of its three picture links must decode; QVERIFY2 names the
    // key that failed.
    void floatingTipPicturesExist()
    {
        const ApiCaller::Reply reply = api().get(QStringLiteral("/api/tip/floating"), {}, m_token);
        QCOMPARE(reply.code(), 10000);
        const QJsonObject tip = reply.data().toObject();
        QCOMPARE(tip.value("is_show").toInt(), 1);
        for (const char *key : {"thumb", "url_thumb", "qr_code"}) {
            const QImage picture
                = QImage::fromData(api().fetch(QUrl(tip.value(QLatin1String(key)).toString()).path()).body);
            QVERIFY2(!picture.isNull(), key);
        }
    }

    // Each row is a path and a piece of text its page must contain.
    void pagesOutsideTheApiAreHtml_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("text");
        QTest::newRow("user agreement") << "/api/userAgreement" << QStringLiteral("用户协议");
        QTest::newRow("privacy agreement") << "/api/privacyAgreement" << QStringLiteral("隐私协议");
        QTest::newRow("live chat") << "/support/chat" << QStringLiteral("联系我们");
        QTest::newRow("developer page") << "/dev/" << QStringLiteral("短信验证码");
    }
    void pagesOutsideTheApiAreHtml()
    {
        QFETCH(QString, path);
        QFETCH(QString, text);
        const ApiCaller::Reply page = api().fetch(path);
        QCOMPARE(page.status, 200);
        // startsWith allows a charset parameter after the type.
        QVERIFY(page.contentType.startsWith("text/html"));
        QVERIFY(QString::fromUtf8(page.body).contains(text));
        // The style sheet is sent as written: "100%", never a doubled "%%".
        QVERIFY(!page.body.contains("%%"));
    }

    // Each path must get 404: an encoded climb out of the folder, a name that is only an
    // extension, an unknown kind, an unknown id, an extension the kind lacks, and a voice speed
    // outside the accepted range.
    void mediaRefusesNamesOutsideItsFolder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("parent") << "/media/style/..%2F..%2Fqirvo.sqlite";
        QTest::newRow("dot name") << "/media/style/.png";
        QTest::newRow("unknown kind") << "/media/secret/1.png";
        QTest::newRow("unknown id") << "/media/style/999.png";
        QTest::newRow("wrong extension") << "/media/style/1.sqlite";
        QTest::newRow("voice speed out of range") << "/media/voice/c1-s99.mp3";
    }
    void mediaRefusesNamesOutsideItsFolder()
    {
        QFETCH(QString, path);
        QCOMPARE(api().fetch(path).status, 404);
    }

    // An unknown API path fails at both levels: HTTP 404 and envelope code 40004.
    void unknownEndpointIsAnEnvelopedNotFound()
    {
        const ApiCaller::Reply reply = api().post(QStringLiteral("/api/nothing"), {}, m_token);
        QCOMPARE(reply.status, 404);
        QCOMPARE(reply.code(), 40004);
    }
};

QTEST_GUILESS_MAIN(HomeApiTest)
#include "HomeApiTest.moc"
