/*
 * Tests how the client saves works. DownloadPaths turns a work's created_at and video URL into a
 * path below the user's download folder. FileDownload fetches a body on a thread of its own into a
 * part file, which takes the target's name only when the body is complete. FileSaver drives a
 * download behind the Toast progress overlay and reports the outcome. Each network case scripts a
 * ScriptedResponder from ClientFixture with exact replies, fragments and pauses, then watches
 * signals through QSignalSpy and checks which files are left below the folder. initTestCase points
 * HOME at a temporary folder and starts a private dbus-daemon before anything uses a session bus.
 */
#include "ClientFixture.h"
#include "DownloadPaths.h"
#include "FileDownload.h"
#include "FileDownloadPart.h"
#include "FileSaver.h"
#include "ManualClock.h"
#include "OwnerKey.h"
#include "SystemOpener.h"
#include "WorksTesting.h"

#if defined(Q_OS_LINUX)
#include <QDBusConnection>
#endif
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QNetworkProxy>
#include <QProcess>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QtTest>

#if defined(Q_OS_LINUX)
// A file manager on the test's bus that writes down what it was asked to show.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // The URIs from the last ShowItems call; empty until a client reaches this object over the
    // bus.
    QStringList shown;

public slots:
    // Exported as a D-Bus method when registered with ExportAllSlots, so its name and argument
    // types have to match the interface's ShowItems call for the client's call to land here. Only
    // the URIs are kept.
    void ShowItems(const QStringList &uris, const QString &startupId)
    {
        Q_UNUSED(startupId);
        shown = uris;
    }
};
#endif

#if defined(Q_OS_LINUX)
// A stand-in for the desktop's opener, first on PATH while it lives, that writes down the
// arguments it was started with.
class StandInOpener
{
public:
    // Writes an executable shell script named xdg-open into a temporary folder and puts that
    // folder first on PATH. Any program started by that name while this object lives therefore
    // runs the script. The previous PATH is kept for the destructor.
    StandInOpener()
        : m_path(qgetenv("PATH"))
    {
        const QByteArray record = QFile::encodeName(m_bin.filePath(QStringLiteral("args")));
        QFile opener(m_bin.filePath(QStringLiteral("xdg-open")));
        if (!opener.open(QIODevice::WriteOnly))
            qFatal("StandInOpener: cannot write the opener");
        // The script writes the argument count, then each argument, one per line, to args.part,
        // and renames that file to args only afterwards. arguments() therefore never reads a
        // half-written record. Quoting "$@" keeps each argument whole.
        opener.write("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + record + ".part\"\nmv \"" + record
            + ".part\" \"" + record + "\"\n");
        opener.close();
        // Owner-only permissions that include execute: without ExeOwner the shell could not run
        // the file, and a PATH lookup would pass over it.
        opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The old PATH goes after the temporary folder, so every other command is still found as
        // before.
        qputenv("PATH", QFile::encodeName(m_bin.path()) + ":" + m_path);
    }
    // Puts PATH back so that later cases start the real opener; the folder and its script are
    // removed together with m_bin.
    ~StandInOpener() { qputenv("PATH", m_path); }
    StandInOpener(const StandInOpener &) = delete;
    StandInOpener &operator=(const StandInOpener &) = delete;

    // The count and the arguments of its last start, once it has written them.
    QStringList arguments() const
    {
        QFile record(m_bin.filePath(QStringLiteral("args")));
        if (!record.open(QIODevice::ReadOnly))
            return {};
        // Empty lines are dropped. A start with a single argument p therefore reads back as {"1",
        // p}, and an empty-string argument would not appear.
        return QString::fromUtf8(record.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    // Removes the record, so that a later check can tell whether the opener was started again.
    void forget() { QFile::remove(m_bin.filePath(QStringLiteral("args"))); }

private:
    QTemporaryDir m_bin;
    // PATH as it was when this object was made.
    QByteArray m_path;
};
#endif

// A file served as a file server serves it: with an ETag, and the rest only for a Range whose
// If-Range still holds. Counts the body bytes it sent.
struct ServedFile
{
    QByteArray body;
    // Sent as the ETag on every answer and compared with a request's If-Range. A test that changes
    // the body also changes this, so an old part no longer matches.
    QByteArray etag = "\"v1\"";
    // The body bytes that all answers so far set out to send. After a cut answer and a resumed one
    // it equals the body size only if no byte was sent twice.
    qint64 sent = 0;

    // `cutAt`: the body ends there, the connection closing, or staying open and silent when
    // `stall`.
    ScriptedReply answer(const RecordedRequest &request, qint64 cutAt = -1, bool stall = false)
    {
        const QByteArray range = request.header("Range");
        const QByteArray ifRange = request.header("If-Range");
        // A range is honoured only in the bytes= form, and only when If-Range is absent or equal
        // to the current ETag. Any other If-Range gets the whole body with status 200, as a server
        // does once the file has changed.
        const bool partial = range.startsWith("bytes=") && (ifRange.isEmpty() || ifRange == etag);
        // Reads the number between "bytes=" and the last character, so only open ranges of the
        // form bytes=N- are understood. For example, "bytes=262144-" gives from = 262144.
        const qint64 from = partial ? range.mid(6).chopped(1).toLongLong() : 0;
        const qint64 size = body.size();
        ScriptedReply reply;
        reply.status = partial ? 206 : 200;
        reply.headers = {{"Content-Type", "video/mp4"}, {"ETag", etag},
            {"Content-Length", QByteArray::number(size - from)}};
        if (partial)
            reply.headers << std::pair{QByteArray("Content-Range"),
                "bytes " + QByteArray::number(from) + '-' + QByteArray::number(size - 1) + '/'
                    + QByteArray::number(size)};
        const qint64 end = cutAt >= 0 ? cutAt : size;
        // The body goes out in fragments of 64 KiB, each with a short pause before it. For
        // example, from 0 with cutAt 262144 gives four fragments of 65536 bytes.
        for (qint64 at = from; at < end; at += 64 * 1024)
            reply.fragments << std::pair{2, body.mid(at, qMin<qint64>(64 * 1024, end - at))};
        reply.stall = stall;
        // Counts what this answer plans to send, even if the connection drops before the client
        // reads it all.
        sent += end - from;
        return reply;
    }
};

// Saving files: where each network name lands (and never outside the user's own download
// folder), the download that leaves a complete file or, when cut off, a part that the next save
// continues, the progress overlay that always goes, and showing the saved file without a shell.
class TestDownloads : public QObject
{
    Q_OBJECT

    QTemporaryDir m_temp;
    QProcess m_bus; // a session bus of this test's own
    // The address that dbus-daemon printed. It stays empty when the daemon did not answer within
    // five seconds; the Linux file-manager case then skips.
    QString m_busAddress;

    // The user's download folder follows the home folder.
    static void useHome(const QString &home)
    {
        // XDG_CONFIG_HOME moves along with HOME, so no configuration from the real home can choose
        // where the download folder is.
        qputenv("HOME", QFile::encodeName(home));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    }

    // Bytes that change along the file and with the seed, so a part joined at the wrong offset, or
    // from another body, does not compare equal. The i / 251 term shifts the pattern every 251
    // bytes, so it does not simply repeat every 256.
    static QByteArray patterned(int size, int seed = 0)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            bytes[i] = char((i * 7 + i / 251 + seed) % 256);
        return bytes;
    }

    // The file's bytes, as hex text so that a difference shows readably.
    static QString readAll(const QString &path)
    {
        QFile file(path);
        // An empty string when the file cannot be opened; the failure cases compare against
        // exactly that.
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().toHex()) : QString();
    }

    static QVariantMap work(const QString &createdAt, const QString &url)
    {
        // A work map with just the two fields these tests vary.
        return {{"created_at", createdAt}, {"video_url", url}};
    }

    // Every file below `dir`, hidden ones included, relative to it.
    static QStringList filesBelow(const QString &dir)
    {
        QStringList files;
        // Lists files only. Empty folders left behind do not show, while Hidden and System make a
        // stray dot file or part count. The list is sorted so that it compares in a stable order.
        QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(dir).relativeFilePath(it.next());
        files.sort();
        return files;
    }

    // A download is cancelled, or it goes (with the page that saves) instead.
    static void waysToAbandon()
    {
        // destroyed = false calls cancel(); true deletes the object in the middle of a transfer.
        QTest::addColumn<bool>("destroyed");
        QTest::newRow("cancelled") << false;
        QTest::newRow("destroyed") << true;
    }

    // The downloads' fetch threads running in this process (Linux: their names in /proc).
    static int fetchThreads()
    {
        int count = 0;
        // Counts by each thread's comm name. Linux keeps at most 15 characters there, and "qirvo
        // download" has 14. Without /proc the folder lists nothing, and the count is 0.
        const QDir tasks(QStringLiteral("/proc/self/task"));
        for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile name(tasks.filePath(task + QStringLiteral("/comm")));
            if (name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "qirvo download")
                ++count;
        }
        return count;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_temp.isValid());
        // Set before DownloadPaths is first asked, so every save in this process lands below the
        // temporary folder.
        useHome(m_temp.filePath(QStringLiteral("home")));
        QCOMPARE(DownloadPaths::downloadFolder(), m_temp.filePath(QStringLiteral("home/Downloads/Qirvo")));

        // Before anything connects to a session bus: one of the test's own, on which no file
        // manager answers until a test puts one there (and nothing is started on demand).
        QFile config(m_temp.filePath(QStringLiteral("bus.conf")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        // The daemon listens on a fresh socket in the temporary folder and lets any connection own
        // any name and send anywhere, so a case can register a file manager's service on it.
        config.write("<busconfig><type>session</type><auth>EXTERNAL</auth><listen>unix:tmpdir="
            + QFile::encodeName(m_temp.path())
            + "</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
              "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>");
        config.close();
        // --nofork keeps the daemon a child that cleanupTestCase can kill; --print-address=1
        // writes the bus address as the first line on standard output.
        m_bus.start(QStringLiteral("dbus-daemon"),
            {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                QStringLiteral("--print-address=1")});
        if (m_bus.waitForReadyRead(5000))
            m_busAddress = QString::fromUtf8(m_bus.readLine().trimmed());
        // When no private bus came up, a path that does not exist makes every session-bus
        // connection fail instead of reaching the user's real bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS",
            m_busAddress.isEmpty() ? QByteArray("unix:path=/nonexistent") : m_busAddress.toUtf8());
    }

    void cleanupTestCase()
    {
        // Killed and waited for, so that the daemon does not outlive the test process.
        m_bus.kill();
        m_bus.waitForFinished();
    }

    void pathTable_data();
    void pathTable();
    void longNamesAreBoundedAndKeptApart();
    void pathsStayInsideTheFolder_data();
    void pathsStayInsideTheFolder();
    void downloadLeavesACompleteFileOrNone_data();
    void downloadLeavesACompleteFileOrNone();
    void downloadsThatStallOrDropEndWithAMessage_data();
    void downloadsThatStallOrDropEndWithAMessage();
    void repliesAreReadStrictly_data();
    void repliesAreReadStrictly();
    void httpsDownloads_data();
    void httpsDownloads();
    void theApplicationProxyIsUsed_data();
    void theApplicationProxyIsUsed();
    void escAbandonsTheDownloadAtOnce();
    void anAbandonedDownloadLetsGoOfTheFileAndTheConnection_data();
    void anAbandonedDownloadLetsGoOfTheFileAndTheConnection();
    void anAbandonWhileConnectingEndsTheFetch_data();
    void anAbandonWhileConnectingEndsTheFetch();
    void progressIsReportedAtMostOncePerInterval();
    void progressOverlay_data();
    void progressOverlay();
    void aCutSaveGoesOnWithTheRestOnly_data();
    void aCutSaveGoesOnWithTheRestOnly();
    void aPartThatCannotGoOnStartsOver_data();
    void aPartThatCannotGoOnStartsOver();
    void aRedirectToAnotherHostIsFollowedOnce_data();
    void aRedirectToAnotherHostIsFollowedOnce();
    void eachUserSavesIntoTheirOwnFolder();
    void partsOlderThanAWeekAreRemoved();
    void theSavedMessageNamesTheFolder_data();
    void theSavedMessageNamesTheFolder();
#if defined(Q_OS_LINUX)
    void theSavedFileIsShownInItsFolder();
    void openWithSystemPassesThePathAsOneArgument_data();
    void openWithSystemPassesThePathAsOneArgument();
#endif
};

void TestDownloads::pathTable_data()
{
    // Each row gives a work's created_at and video URL, and the expected path below the folder, or
    // an empty path for none.
    QTest::addColumn<QString>("createdAt");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("path");

    const QString video = QStringLiteral("http://127.0.0.1:8787/media/video/7.mp4");
    QTest::newRow("a day") << "2026-12-15 10:00:00" << video << "video/2026-12-15/7.mp4";
    QTest::newRow("same day, another work") << "2026-12-15 23:59:59"
                                            << "http://h/media/video/8.mp4"
                                            << "video/2026-12-15/8.mp4";
    QTest::newRow("another day") << "2026-12-16 08:00:00" << video << "video/2026-12-16/7.mp4";
    // With no space, all of created_at names the day folder, and its colons become underscores.
    QTest::newRow("created_at without a space")
        << "2026-12-15T10:00:00" << video << "video/2026-12-15T10_00_00/7.mp4";
    // An empty created_at still gets a folder of its own, named by one underscore.
    QTest::newRow("empty created_at") << "" << video << "video/_/7.mp4";
    // The query stays in the name, joined by an underscore, and the extension is moved after it so
    // that the file's type is still read from the end.
    QTest::newRow("query string") << "2026-12-15 10:00"
                                  << "https://cdn.example/v/7.mp4?sign=ab&e=1"
                                  << "video/2026-12-15/7_sign=ab&e=1.mp4";
    QTest::newRow("query string, the type stays last") << "2026-12-15 10:00"
                                                       << "https://cdn.example/v/work_1003.mp4?sign=7f3a"
                                                       << "video/2026-12-15/work_1003_sign=7f3a.mp4";
    // When the last segment has no extension, the query is simply appended after an underscore.
    QTest::newRow("query without a type") << "2026-12-15 10:00"
                                          << "https://cdn.example/v/7?sign=ab"
                                          << "video/2026-12-15/7_sign=ab";
    QTest::newRow("fragment") << "2026-12-15 10:00"
                              << "https://cdn.example/v/7.mp4#t=3"
                              << "video/2026-12-15/7_t=3.mp4";
    // A leading dot becomes an underscore, so neither the day folder nor the file can be hidden.
    QTest::newRow("hidden day folder") << ".config 10:00" << video << "video/_config/7.mp4";
    QTest::newRow("hidden file") << "2026-12-15 1"
                                 << "http://h/.bashrc"
                                 << "video/2026-12-15/_bashrc";
    QTest::newRow("no slash in the url") << "2026-12-15 1"
                                         << "7.mp4"
                                         << "video/2026-12-15/7.mp4";
    // Separators and dots that could climb out become underscores, so the day is always a single
    // folder directly below video.
    QTest::newRow("../ in the day") << "../../etc 10:00" << video << "video/___.__etc/7.mp4";
    QTest::newRow("last segment ..") << "2026-12-15 1"
                                     << "http://h/media/.."
                                     << "video/2026-12-15/__";
    // %2F stays encoded and so never becomes a separator; the .. between the two becomes ._.
    QTest::newRow("%2F and ..") << "2026-12-15 1"
                                << "http://h/a%2F..%2Fb.mp4"
                                << "video/2026-12-15/a%2F._%2Fb.mp4";
    QTest::newRow("backslashes") << "2026-12-15 1"
                                 << "http://h/..\\..\\x.mp4"
                                 << "video/2026-12-15/___.__x.mp4";
    // Each character that Windows does not allow in a name becomes an underscore.
    QTest::newRow("Windows characters") << "2026-12-15 1"
                                        << "http://h/a<b>c:d\"e|f*g.mp4"
                                        << "video/2026-12-15/a_b_c_d_e_f_g.mp4";
    QTest::newRow("control character")
        << "2026-12-15 1" << QString("http://h/a\tb.mp4") << "video/2026-12-15/a_b.mp4";
    // Windows device names get a leading underscore, with or without an extension, and also as the
    // day folder.
    QTest::newRow("Windows device name") << "2026-12-15 1"
                                         << "http://h/CON"
                                         << "video/2026-12-15/_CON";
    QTest::newRow("device name with extension") << "2026-12-15 1"
                                                << "http://h/nul.mp4"
                                                << "video/2026-12-15/_nul.mp4";
    QTest::newRow("device name as day") << "aux 10:00" << video << "video/_aux/7.mp4";
    // Trailing dots and spaces are dropped.
    QTest::newRow("trailing dot and space") << "2026-12-15 1"
                                            << "http://h/v.mp4. "
                                            << "video/2026-12-15/v.mp4";
    QTest::newRow("no video") << "2026-12-15 1"
                              << ""
                              << "";
}

void TestDownloads::pathTable()
{
    QFETCH(QString, createdAt);
    QFETCH(QString, url);
    QFETCH(QString, path);

    const QString folder = QStringLiteral("/downloads");
    const QString got = DownloadPaths::videoFilePath(work(createdAt, url), folder);
    // Expected paths are given relative to the folder; an empty row means no path at all.
    const QString expected = path.isEmpty() ? QString() : folder + '/' + path;
    QCOMPARE(got, expected);
    // Asked a second time with the same input, to show that the path depends on nothing but its
    // inputs.
    QCOMPARE(DownloadPaths::videoFilePath(work(createdAt, url), folder), got); // the same every time
    if (!got.isEmpty()) {
        QVERIFY(DownloadPaths::isInside(folder, got));
        // "/downloads/video/day/name" has exactly four slashes, so no row may add or remove a
        // level.
        QCOMPARE(got.count('/'), 4);
        // The day folder is exactly the path up to the file name.
        QCOMPARE(DownloadPaths::dayFolder(work(createdAt, url), folder), got.left(got.lastIndexOf('/')));
    }
    // The picture path uses the same file name as the video but sits directly in picture/, and it
    // is empty whenever the URL is.
    QCOMPARE(DownloadPaths::pictureFilePath(url, folder),
        url.isEmpty() ? QString() : folder + "/picture/" + got.mid(got.lastIndexOf('/') + 1));
}

void TestDownloads::longNamesAreBoundedAndKeptApart()
{
    const QString stem(300, QLatin1Char('a'));
    // Two 305-character names that differ only near the end must each come out within
    // maxNameLength, still end in .mp4, and stay different, so shortening cannot make two files
    // share one name.
    const QString one = DownloadPaths::safeName(stem + "1.mp4");
    const QString two = DownloadPaths::safeName(stem + "2.mp4");
    QVERIFY(one.size() <= DownloadPaths::maxNameLength);
    QVERIFY(one.endsWith(".mp4"));
    QVERIFY(one != two);
    QCOMPARE(DownloadPaths::safeName(stem + "1.mp4"), one);
    // Long texts of characters outside the BMP are not cut inside a pair.
    const QString emoji = DownloadPaths::safeName(QString::fromUtf8("😀").repeated(100));
    QVERIFY(emoji.size() <= DownloadPaths::maxNameLength);
    QVERIFY(!emoji.toUtf8().contains("\xEF\xBF\xBD"));
    // The shortened name survives a round trip through UTF-8 unchanged.
    QCOMPARE(QString::fromUtf8(emoji.toUtf8()), emoji);
}

void TestDownloads::pathsStayInsideTheFolder_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("inside");
    QTest::newRow("below") << "/d/video/x.mp4" << true;
    // The folder itself does not count as inside it.
    QTest::newRow("the folder itself") << "/d" << false;
    // Starts with /d/ yet climbs out through .., so it is outside.
    QTest::newRow("climbing out") << "/d/video/../../etc/passwd" << false;
    // /dx/y begins with the text "/d" but is not below /d, so the check goes by whole folder
    // names, not by how the text starts.
    QTest::newRow("a sibling with the same start") << "/dx/y" << false;
    QTest::newRow("empty") << "" << false;
}

void TestDownloads::pathsStayInsideTheFolder()
{
    QFETCH(QString, path);
    QFETCH(bool, inside);
    QCOMPARE(DownloadPaths::isInside("/d", path), inside);
}

void TestDownloads::downloadLeavesACompleteFileOrNone_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("saved");

    QTest::newRow("announced length") << "length" << true;
    QTest::newRow("no length (chunked)") << "chunked" << true;
    QTest::newRow("over an existing file") << "existing" << true;
    QTest::newRow("not found") << "404" << false;
    QTest::newRow("cut off before the end") << "cut" << false;
    QTest::newRow("nobody listening") << "refused" << false;
    QTest::newRow("redirected once") << "redirect" << true;
}

void TestDownloads::downloadLeavesACompleteFileOrNone()
{
    QFETCH(QString, kind);
    QFETCH(bool, saved);

    ClientFixture f;
    resetToast();
    // 300 KiB of 'v', with a varying byte every 997 bytes, so a missing or misplaced 64 KiB
    // fragment shows in the comparison.
    QByteArray body(300 * 1024, 'v');
    for (int i = 0; i < body.size(); i += 997)
        body[i] = char(i % 251);
    ScriptedReply reply;
    reply.headers = {{"Content-Type", "video/mp4"}};
    // Five fragments: four of 65536 bytes and a last one of 45056 (307200 − 262144).
    for (int offset = 0; offset < body.size(); offset += 64 * 1024)
        reply.fragments << std::pair{5, body.mid(offset, 64 * 1024)};
    if (kind == "chunked")
        reply.chunked = true;
    if (kind == "404")
        reply = ScriptedReply::text("missing", "text/plain", 404);
    if (kind == "cut") {
        // Announces twice the length that it sends, so the body ends short when the reply closes.
        reply.headers << std::pair{QByteArray("Content-Length"), QByteArray::number(body.size() * 2)};
    }
    if (kind == "redirect")
        f.responder.enqueue(ScriptedReply::redirect("/media/video/moved.mp4"));
    f.responder.enqueue(reply);

    const QString url = kind == "refused"
        ? QStringLiteral("http://127.0.0.1:9/v/9.mp4")
        : f.responder.url(QStringLiteral("/media/video/9.mp4?x=1")).toString();
    const QVariantMap item = work(QStringLiteral("2026-12-15 10:00:00"), url);
    const QString path = DownloadPaths::videoFilePath(item);
    const QString day = DownloadPaths::dayFolder(item);
    // Files from an earlier row would otherwise count in filesBelow.
    QDir(day).removeRecursively();
    if (kind == "existing") {
        QDir().mkpath(day);
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older, shorter file");
    }

    FileSaver saver;
    saver.setTarget(url, path, day);
    // Reports whether the target already exists; only the existing row wrote it beforehand.
    QCOMPARE(saver.updateSaveLabel(), kind == "existing");
    QSignalSpy done(&saver, &FileSaver::downloadFinished);
    saver.download();
    // download() puts up the masked progress overlay at once, before any byte arrives.
    QCOMPARE(Toast::instance()->kind(), Toast::Progress);
    QCOMPARE(Toast::instance()->text(), QStringLiteral("正在下载"));
    QVERIFY(Toast::instance()->masked());
    // Generous time for the slowest row, the refused connection.
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 15000);
    QCOMPARE(done.at(0).at(0).toBool(), saved);
    QCOMPARE(f.responder.requests().size(), kind == "refused" ? 0 : kind == "redirect" ? 2 : 1);

    // The overlay is gone in every case: a success or an error toast replaced it.
    QCOMPARE(int(Toast::instance()->kind()), int(saved ? Toast::Success : Toast::Error));
    if (saved) {
        QCOMPARE(Toast::instance()->text(), FileSaver::savedMessage(day));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), body);
        // Only the target is left in the day folder: no part file and no .json beside it.
        QCOMPARE(filesBelow(day), QStringList{QFileInfo(path).fileName()});
        // The button label becomes the open text after a save and stays the save text after a
        // failure.
        QCOMPARE(saver.saveLabel(), FileSaver::openText);
    } else {
        QVERIFY(Toast::instance()->text().startsWith(QStringLiteral("保存失败")));
        QCOMPARE(filesBelow(day), QStringList());
        QCOMPARE(saver.saveLabel(), FileSaver::saveText);
    }
}

void TestDownloads::downloadsThatStallOrDropEndWithAMessage_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");

    // One message for all three rows in which nothing more arrives, whether after the headers,
    // before them, or before the connection is accepted.
    const QString stalled = QStringLiteral("保存失败：网络超时，30秒没有收到数据");
    QTest::newRow("body stalls after the headers") << "stall" << stalled;
    QTest::newRow("headers never come") << "hold" << stalled;
    QTest::newRow("connection never accepted") << "unaccepted" << stalled;
    QTest::newRow("connection reset before the reply") << "reset" << QStringLiteral("保存失败：连接中断");
    QTest::newRow("server error") << "500" << QStringLiteral("保存失败：服务器返回错误（500）");
}

void TestDownloads::downloadsThatStallOrDropEndWithAMessage()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);

    ClientFixture f;
    resetToast();
    // The 30 seconds of silence the client allows, shortened.
    f.api.setTransferTimeout(300);
    ScriptedReply reply;
    if (kind == "stall") {
        // Headers that announce 100000 bytes, 4096 bytes of body, then silence with the connection
        // open.
        reply.headers = {{"Content-Type", "video/mp4"}, {"Content-Length", "100000"}};
        reply.fragments = {{0, QByteArray(4096, 'v')}};
        reply.stall = true;
    } else if (kind == "hold") {
        reply = ScriptedReply::withMode(ScriptedReply::Mode::Hold);
    } else if (kind == "reset") {
        reply = ScriptedReply::withMode(ScriptedReply::Mode::CloseWithoutReply);
    } else {
        reply = ScriptedReply::text("oops", "text/plain", 500);
    }
    f.responder.enqueue(reply);
    // Were the request sent again, this answer would complete the download.
    f.responder.enqueue(ScriptedReply::text("complete", "video/mp4"));

    // Listens but never accepts, so the fetch waits for a connection that never comes.
    UnacceptingListener unaccepting;
    const QString url = (kind == "unaccepted" ? unaccepting.url(QStringLiteral("/media/video/3.mp4"))
                                              : f.responder.url(QStringLiteral("/media/video/3.mp4")))
                            .toString();
    const QVariantMap item = work(QStringLiteral("2026-12-16 10:00:00"), url);
    const QString day = DownloadPaths::dayFolder(item);
    FileSaver saver;
    saver.setTarget(url, DownloadPaths::videoFilePath(item), day);
    QSignalSpy done(&saver, &FileSaver::downloadFinished);
    saver.download();
    QVERIFY(Toast::instance()->masked());
    // With the shortened time-out, every row ends well within this wait.
    QVERIFY(done.wait(5000));
    QCOMPARE(done.at(0).at(0).toBool(), false);

    // Exactly one request, or none when the connection was never accepted, so a failure is never
    // retried.
    QCOMPARE(f.responder.requests().size(), kind == "unaccepted" ? 0 : 1);
    QCOMPARE(int(Toast::instance()->kind()), int(Toast::Error));
    QCOMPARE(Toast::instance()->text(), message);
    // Once the error toast shows, the overlay no longer masks the page.
    QVERIFY(!Toast::instance()->masked());
    QCOMPARE(filesBelow(day), QStringList());
    QCOMPARE(saver.saveLabel(), FileSaver::saveText);
}

void TestDownloads::repliesAreReadStrictly_data()
{
    QTest::addColumn<QList<QByteArray>>("fragments"); // the whole reply, as sent
    // A FileDownload::Failure value, stored as int so that the column has a plain type.
    QTest::addColumn<int>("failure");
    // The bytes expected in the saved file when the reply is accepted.
    QTest::addColumn<QByteArray>("saved");
    // Where Qt's reading of a malformed reply is looser than this table: why, for an expected
    // failure that turns into a pass once Qt reads it strictly.
    QTest::addColumn<QString>("looser");

    const int none = int(FileDownload::Failure::None);
    const int interrupted = int(FileDownload::Failure::Interrupted);
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    const QByteArray chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
    const QByteArray body(200 * 1024, 'b');

    // Without a length or chunking, the body runs until the connection closes, and that counts as
    // complete.
    QTest::newRow("body that ends with the connection") << QList<QByteArray>{ok + "Connection: close\r\n\r\n",
        body.left(1000), body.mid(1000)} << none << body << QString();
    // The chunk lines are split across fragments. The first chunk has an extension and size 4,
    // giving abcd; the next size arrives as "1" then "0", which is 16 in hex and gives 16 body
    // bytes. A last chunk of 0 follows, with one trailer line. The saved file is abcd followed by
    // those 16 bytes.
    QTest::newRow("chunks split anywhere, with extensions and a trailer") << QList<QByteArray>{
        chunked + "4;name=v\r", "\nabcd\r\n1", "0\r\n", body.left(16), "\r\n0\r\nDigest: x\r\n",
        "\r\n"} << none << "abcd" + body.left(16) << QString();
    // Hex 32000 is 204800, the whole 200 KiB body as one chunk.
    QTest::newRow("large chunks") << QList<QByteArray>{chunked + "32000\r\n" + body + "\r\n", "0\r\n\r\n"}
                                  << none << body << QString();
    QTest::newRow("lines ending in a bare LF")
        << QList<QByteArray>{"HTTP/1.1 200 OK\nContent-Length: 3\n\nabc"} << none << QByteArray("abc")
        << QString();
    // The interim 100 reply is skipped, and the 200 that follows is read.
    QTest::newRow("interim reply first")
        << QList<QByteArray>{"HTTP/1.1 100 Continue\r\n\r\n", ok + "Content-Length: 3\r\n\r\nabc"} << none
        << QByteArray("abc") << QString();
    // Bytes beyond the announced length are not saved.
    QTest::newRow("bytes past the announced length")
        << QList<QByteArray>{ok + "Content-Length: 3\r\n\r\nabcXYZ"} << none << QByteArray("abc")
        << QString();
    // A 204 reply saves an empty file.
    QTest::newRow("no content") << QList<QByteArray>{"HTTP/1.1 204 No Content\r\n\r\n"} << none
                                << QByteArray("") << QString();
    // A plain body shorter than its length ends as Incomplete, while a chunked body that is cut
    // short ends as Interrupted.
    QTest::newRow("body cut short of its length")
        << QList<QByteArray>{ok + "Content-Length: 1000\r\n\r\n", body.left(10)}
        << int(FileDownload::Failure::Incomplete) << QByteArray() << QString();
    QTest::newRow("chunked body cut short")
        << QList<QByteArray>{chunked + "10\r\n", body.left(8)} << interrupted << QByteArray() << QString();
    QTest::newRow("chunked body without its last chunk")
        << QList<QByteArray>{chunked + "3\r\nabc\r\n"} << interrupted << QByteArray() << QString();
    QTest::newRow("chunk size not hexadecimal")
        << QList<QByteArray>{chunked + "zz\r\nabc\r\n0\r\n\r\n"} << interrupted << QByteArray()
        << QString("Qt 6.4 takes a chunk size it cannot read as the last chunk");
    QTest::newRow("chunk size empty")
        << QList<QByteArray>{chunked + "\r\nabc\r\n0\r\n\r\n"} << interrupted << QByteArray() << QString();
    // Seventeen hex digits, more than 64 bits can hold.
    QTest::newRow("chunk size beyond 64 bits")
        << QList<QByteArray>{chunked + "1ffffffffffffffff\r\nabc"} << interrupted << QByteArray()
        << QString("Qt 6.4 takes a chunk size it cannot read as the last chunk");
    QTest::newRow("negative chunk size")
        << QList<QByteArray>{chunked + "-3\r\nabc\r\n0\r\n\r\n"} << interrupted << QByteArray() << QString();
    QTest::newRow("chunk longer than its size") << QList<QByteArray>{chunked + "3\r\nabcdef\r\n0\r\n\r\n"}
                                                << interrupted << QByteArray() << QString();
    // 8000 zeros and never a line end.
    QTest::newRow("chunk-size line without end")
        << QList<QByteArray>{chunked + QByteArray(8000, '0')} << interrupted << QByteArray()
        << QString("Qt 6.4 waits for the end of the line until the transfer time-out");
    // From here on, every malformed status line, header or length is refused as Interrupted, and
    // no file is kept.
    QTest::newRow("status line of another protocol")
        << QList<QByteArray>{"ICY 200 OK\r\nContent-Length: 3\r\n\r\nabc"} << interrupted << QByteArray()
        << QString();
    QTest::newRow("status code not a number")
        << QList<QByteArray>{"HTTP/1.1 2x0 OK\r\nContent-Length: 3\r\n\r\nabc"} << interrupted << QByteArray()
        << QString();
    QTest::newRow("status code run into the reason")
        << QList<QByteArray>{"HTTP/1.1 200OK\r\nContent-Length: 3\r\n\r\nabc"} << interrupted << QByteArray()
        << QString();
    QTest::newRow("no status line at all")
        << QList<QByteArray>{"\r\n\r\n"} << interrupted << QByteArray() << QString();
    QTest::newRow("header without a colon")
        << QList<QByteArray>{ok + "Content-Length 3\r\n\r\nabc"} << interrupted << QByteArray()
        << QString("Qt 6.4 skips a header line without a colon");
    QTest::newRow("header folded onto a second line")
        << QList<QByteArray>{ok + "X-A: 1\r\n  2\r\nContent-Length: 3\r\n\r\nabc"} << interrupted
        << QByteArray() << QString("Qt 6.4 joins a folded header line");
    QTest::newRow("length not a number") << QList<QByteArray>{ok + "Content-Length: 3x\r\n\r\nabc"}
                                         << interrupted << QByteArray() << QString();
    QTest::newRow("negative length") << QList<QByteArray>{ok + "Content-Length: -1\r\n\r\nabc"} << interrupted
                                     << QByteArray() << QString();
    QTest::newRow("two lengths that differ")
        << QList<QByteArray>{ok + "Content-Length: 3\r\nContent-Length: 4\r\n\r\nabcd"} << interrupted
        << QByteArray() << QString();
    // A transfer coding other than chunked cannot be undone here, so the reply is refused.
    QTest::newRow("a coding that cannot be undone")
        << QList<QByteArray>{ok + "Transfer-Encoding: gzip\r\n\r\nabc"} << interrupted << QByteArray()
        << QString();
    // A head of more than 100 KiB with no blank line ending it.
    QTest::newRow("head without end") << QList<QByteArray>{ok + "X-Long: " + QByteArray(100 * 1024, 'x')}
                                      << interrupted << QByteArray() << QString();
    QTest::newRow("closed in the middle of the head")
        << QList<QByteArray>{ok + "Content-Le"} << interrupted << QByteArray() << QString();
    // An error status is reported as HttpStatus, not as a malformed reply, and its body is not
    // saved.
    QTest::newRow("error page")
        << QList<QByteArray>{"HTTP/1.1 404 Not Found\r\nContent-Length: 7\r\n\r\nmissing"}
        << int(FileDownload::Failure::HttpStatus) << QByteArray() << QString();
}

void TestDownloads::repliesAreReadStrictly()
{
    QFETCH(QList<QByteArray>, fragments);
    QFETCH(int, failure);
    QFETCH(QByteArray, saved);
    QFETCH(QString, looser);

    ClientFixture f;
    // A reply that never ends ends here instead.
    f.api.setTransferTimeout(1000);
    ScriptedReply reply;
    // The fragments are sent exactly as given, with no status line or headers added by the
    // responder.
    reply.raw = true;
    // Apart in time, so that each comes in a read of its own.
    for (const QByteArray &fragment : fragments)
        reply.fragments << std::pair{20, fragment};
    f.responder.enqueue(reply);
    // A folder for each row, named by its data tag, so that rows cannot see each other's files.
    const QString folder = m_temp.filePath(QStringLiteral("strict/") + QTest::currentDataTag());
    const QString path = folder + QStringLiteral("/v.mp4");
    FileDownload download;
    QSignalSpy done(&download, &FileDownload::finished);
    QVERIFY(download.start(f.responder.url("/media/video/v.mp4").toString(), path));
    QVERIFY(done.wait(5000));
    // When the looser column names a reason, the next comparison is expected to fail, and Abort
    // ends the row there. If it passes instead, QtTest reports an unexpected pass.
    if (!looser.isEmpty())
        QEXPECT_FAIL("", qPrintable(looser), Abort);
    QCOMPARE(int(download.failure()), failure);
    QCOMPARE(done.at(0).at(0).toBool(), failure == int(FileDownload::Failure::None));
    // A single request: a malformed reply is never retried.
    QCOMPARE(f.responder.requests().size(), 1);
    // Asks the server not to compress, so the saved bytes are the body exactly as served.
    QCOMPARE(f.responder.requests().at(0).header("Accept-Encoding"), QByteArray("identity"));
    if (failure == int(FileDownload::Failure::None)) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), saved);
        QCOMPARE(download.received(), qint64(saved.size()));
        QCOMPARE(filesBelow(folder), QStringList{QStringLiteral("v.mp4")});
    } else {
        QVERIFY(!download.errorString().isEmpty());
        // After any failure an error text is set, and nothing at all is left below the folder.
        QCOMPARE(filesBelow(folder), QStringList());
    }
}

void TestDownloads::httpsDownloads_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<QByteArray>("redirectTo"); // scheme of a redirect, if any
    QTest::addColumn<int>("failure");
    QTest::addColumn<int>("requests");

    QTest::newRow("trusted certificate") << true << QByteArray() << int(FileDownload::Failure::None) << 1;
    QTest::newRow("redirect within https")
        << true << QByteArray("https") << int(FileDownload::Failure::None) << 2;
    // A redirect from https to plain http is refused as an HTTP-status failure, and the plain
    // server never sees a request.
    QTest::newRow("never from https down to http")
        << true << QByteArray("http") << int(FileDownload::Failure::HttpStatus) << 1;
    // An untrusted certificate fails before any request is recorded, and is reported as
    // Unreachable.
    QTest::newRow("self-signed certificate")
        << false << QByteArray() << int(FileDownload::Failure::Unreachable) << 0;
}

void TestDownloads::httpsDownloads()
{
    QFETCH(bool, trusted);
    QFETCH(QByteArray, redirectTo);
    QFETCH(int, failure);
    QFETCH(int, requests);

    ClientFixture f;
    const QString certificate = QStringLiteral(QIRVO_TEST_DATA_DIR "/selfsigned.crt");
    // Serves TLS with the self-signed certificate and key from the test data.
    ScriptedResponder tls(certificate, QStringLiteral(QIRVO_TEST_DATA_DIR "/selfsigned.key"));
    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    // The default TLS configuration is shared by the whole process. The guard puts it back even
    // when a check returns early, so later cases do not trust this certificate.
    auto restore = qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(before); });
    if (trusted) {
        QSslConfiguration config = before;
        QVERIFY(config.addCaCertificates(certificate));
        QSslConfiguration::setDefaultConfiguration(config);
    }
    const QByteArray body(100 * 1024, 's');
    // The redirect, if any, is queued before the body, so the first request gets it.
    if (redirectTo == "https")
        tls.enqueue(ScriptedReply::redirect(tls.url("/moved.mp4").toEncoded()));
    if (redirectTo == "http")
        tls.enqueue(ScriptedReply::redirect(f.responder.url("/moved.mp4").toEncoded()));
    tls.enqueue(ScriptedReply::text(body, "video/mp4"));
    // The plain server also has a body ready, so a downgrade that was followed would leave a file.
    // The checks expect no request there at all.
    f.responder.enqueue(ScriptedReply::text(body, "video/mp4"));

    const QString path = m_temp.filePath(QStringLiteral("https/") + QTest::currentDataTag() + "/v.mp4");
    FileDownload download;
    QSignalSpy done(&download, &FileDownload::finished);
    QVERIFY(download.start(tls.url("/v.mp4").toString(), path));
    QVERIFY(done.wait(10000));
    QCOMPARE(int(download.failure()), failure);
    QCOMPARE(tls.requests().size(), requests);
    QCOMPARE(f.responder.requests().size(), 0);
    QFile file(path);
    // The file exists exactly when no failure was reported.
    QCOMPARE(file.exists(), failure == int(FileDownload::Failure::None));
    if (file.exists()) {
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), body);
    }
}

void TestDownloads::theApplicationProxyIsUsed_data()
{
    QTest::addColumn<QString>("user");
    QTest::newRow("proxy") << QString();
    QTest::newRow("proxy with credentials") << QStringLiteral("qirvo");
}

void TestDownloads::theApplicationProxyIsUsed()
{
    QFETCH(QString, user);

    ClientFixture f;
    ScriptedResponder proxy;
    proxy.enqueue(ScriptedReply::text("through the proxy", "video/mp4"));
    // Every request in the process now goes to the scripted proxy. The password is sent only when
    // a user name is set.
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.port(), user, "secret"));
    // Put back even when a check fails, so later cases connect directly.
    auto restore = qScopeGuard([] { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); });

    // A name that only the proxy can resolve: the request goes to it with the whole address.
    const QString path = m_temp.filePath(QStringLiteral("proxy/") + QTest::currentDataTag() + "/v.mp4");
    FileDownload download;
    QSignalSpy done(&download, &FileDownload::finished);
    // A name under .invalid does not resolve, so the request can only succeed through the proxy.
    QVERIFY(download.start(QStringLiteral("http://video.invalid:8080/media/v.mp4?x=1"), path));
    QVERIFY(done.wait(5000));
    QVERIFY2(done.at(0).at(0).toBool(), qPrintable(download.errorString()));
    QCOMPARE(proxy.requests().size(), 1);
    const RecordedRequest request = proxy.requests().at(0);
    // Through a proxy the request line carries the whole URL, query included, and not just the
    // path.
    QCOMPARE(request.target, QByteArray("http://video.invalid:8080/media/v.mp4?x=1"));
    QCOMPARE(request.header("Host"), QByteArray("video.invalid:8080"));
    // Basic credentials are base64 of user:password, and the header is absent when there is no
    // user.
    QCOMPARE(request.header("Proxy-Authorization"),
        user.isEmpty() ? QByteArray() : "Basic " + QByteArray("qirvo:secret").toBase64());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("through the proxy"));
}

void TestDownloads::escAbandonsTheDownloadAtOnce()
{
    ClientFixture f;
    resetToast();
    ScriptedReply reply;
    // Headers for 100000 bytes, 4096 bytes of body, then silence, so the download stays in
    // progress until it is abandoned.
    reply.headers = {{"Content-Type", "video/mp4"}, {"Content-Length", "100000"}};
    reply.fragments = {{0, QByteArray(4096, 'v')}};
    reply.stall = true;
    f.responder.enqueue(reply);

    const QString url = f.responder.url(QStringLiteral("/media/video/4.mp4")).toString();
    const QVariantMap item = work(QStringLiteral("2026-12-17 10:00:00"), url);
    const QString day = DownloadPaths::dayFolder(item);
    FileSaver saver;
    saver.setTarget(url, DownloadPaths::videoFilePath(item), day);
    QSignalSpy done(&saver, &FileSaver::downloadFinished);
    saver.download();
    // Wait until the first bytes are written.
    QTRY_VERIFY(Toast::instance()->progress() > 0);
    QCOMPARE(Toast::instance()->kind(), Toast::Progress);

    // What pressing Esc on the overlay does.
    Toast::instance()->abandonProgress();
    // Synchronously: no wait for the network.
    QCOMPARE(done.count(), 1);
    QCOMPARE(done.at(0).at(0).toBool(), false);
    QVERIFY(!Toast::instance()->masked());
    // A plain message, not an error, tells that the download was cancelled.
    QCOMPARE(int(Toast::instance()->kind()), int(Toast::Message));
    QCOMPARE(Toast::instance()->text(), QStringLiteral("已取消下载"));
    // The cancelled download leaves nothing in the day folder.
    QCOMPARE(filesBelow(day), QStringList());
    QCOMPARE(saver.saveLabel(), FileSaver::saveText);

    // With no progress showing, Esc has nothing to abandon.
    QSignalSpy abandoned(Toast::instance(), &Toast::progressAbandoned);
    Toast::instance()->abandonProgress();
    QCOMPARE(abandoned.count(), 0);
}

void TestDownloads::anAbandonedDownloadLetsGoOfTheFileAndTheConnection_data()
{
    waysToAbandon();
}

void TestDownloads::anAbandonedDownloadLetsGoOfTheFileAndTheConnection()
{
    QFETCH(bool, destroyed);

    ClientFixture f;
    // A body that keeps coming while the download is abandoned; one that a later save could
    // continue, so that only a cancel removes its part.
    ScriptedReply streaming;
    streaming.headers = {{"Content-Type", "video/mp4"}, {"ETag", "\"a\""},
        {"Content-Length", QByteArray::number(400 * 64 * 1024)}};
    for (int i = 0; i < 400; ++i)
        streaming.fragments << std::pair{5, QByteArray(64 * 1024, 'x')};
    f.responder.enqueue(streaming);
    // The answer for the second download in the cancel row.
    f.responder.enqueue(ScriptedReply::text("second", "video/mp4"));

    const QString folder = m_temp.filePath(QStringLiteral("abandoned/") + QTest::currentDataTag());
    // Held by a unique_ptr so that the destroyed row can delete it in the middle of the transfer.
    auto download = std::make_unique<FileDownload>();
    QSignalSpy done(download.get(), &FileDownload::finished);
    QVERIFY(download->start(f.responder.url("/media/video/a.mp4").toString(), folder + "/a.mp4"));
    // Waits until some bytes are written, so that a part exists.
    QTRY_VERIFY(download->received() > 0);
    // The program closing keeps the part for the next save; it never has the target's name.
    const QStringList part{QStringLiteral("a.mp4.part"), QStringLiteral("a.mp4.part.json")};
    if (destroyed) {
        // Deleting the download keeps the part and its .json for the next save.
        download.reset();
        QCOMPARE(filesBelow(folder), part);
    } else {
        // cancel() emits finished before it returns, with Cancelled, and removes the part at once.
        download->cancel();
        QCOMPARE(done.count(), 1);
        QCOMPARE(download->failure(), FileDownload::Failure::Cancelled);
        QCOMPARE(filesBelow(folder), QStringList());
        // At once another, while the abandoned fetch has yet to notice: what that one still
        // sends does not touch this one.
        QSignalSpy progress(download.get(), &FileDownload::progress);
        QVERIFY(download->start(f.responder.url("/media/video/b.mp4").toString(), folder + "/b.mp4"));
        QVERIFY(done.wait(5000));
        QCOMPARE(done.count(), 2);
        QVERIFY(done.at(1).at(0).toBool());
        // The last report is 6 of 6, the length of "second", so no count from the abandoned 25 MiB
        // body reached the new download.
        QCOMPARE(progress.last(), (QVariantList{qint64(6), qint64(6)}));
    }
    // The abandoned fetch stops on its own soon after and closes its connection; once its
    // thread is over and what it posted is delivered, nothing of it has come back.
    QTRY_COMPARE_WITH_TIMEOUT(f.responder.openConnections(), 0, 2000);
    QTRY_COMPARE(fetchThreads(), 0);
    // Delivers anything the abandoned thread queued before it ended, so that the checks below
    // would see it.
    QCoreApplication::processEvents();
    QCOMPARE(filesBelow(folder), destroyed ? part : QStringList{QStringLiteral("b.mp4")});
    // In the destroyed row the object is gone, so no finished signal can come at all.
    QCOMPARE(done.count(), destroyed ? 0 : 2);
}

void TestDownloads::anAbandonWhileConnectingEndsTheFetch_data()
{
    waysToAbandon();
}

void TestDownloads::anAbandonWhileConnectingEndsTheFetch()
{
    QFETCH(bool, destroyed);

    ClientFixture f;
    // Far longer than the wait below: the fetch must not sit out its time-out.
    f.api.setTransferTimeout(120000);
    UnacceptingListener unaccepting;
    QTRY_COMPARE(fetchThreads(), 0); // an earlier test's fetch is over
    const QString folder = m_temp.filePath(QStringLiteral("connecting/") + QTest::currentDataTag());
    auto download = std::make_unique<FileDownload>();
    QVERIFY(
        download->start(unaccepting.url(QStringLiteral("/media/video/c.mp4")).toString(), folder + "/c.mp4"));
    // The save's thread, and the HTTP thread its network access starts, which inherits its name.
    QTRY_VERIFY(fetchThreads() >= 1);

    // Abandoned while the connection is still pending.
    if (destroyed)
        download.reset();
    else
        download->cancel();
    // The default wait of QTRY_COMPARE is far shorter than the 120000 time-out, so the threads
    // have to end because of the abandon.
    QTRY_COMPARE(fetchThreads(), 0);
    QCOMPARE(filesBelow(folder), QStringList());
}

void TestDownloads::progressIsReportedAtMostOncePerInterval()
{
    ClientFixture f;
    // While this clock lives, the progress interval advances only through advance(), so the test
    // decides exactly when a report is due.
    ManualClock clock;
    const int piece = 64 * 1024;

    // Pieces that come while the clock stands still, then a stall halfway.
    ScriptedReply stalling;
    stalling.headers = {{"Content-Type", "video/mp4"}, {"Content-Length", QByteArray::number(8 * piece)}};
    // The first piece comes at once, the other three after pauses; then the reply stalls at 4 of 8
    // pieces.
    stalling.fragments = {{0, QByteArray(piece, 'a')}, {300, QByteArray(piece, 'b')},
        {5, QByteArray(piece, 'c')}, {5, QByteArray(piece, 'd')}};
    stalling.stall = true;
    f.responder.enqueue(stalling);
    FileDownload download;
    QSignalSpy progress(&download, &FileDownload::progress);
    QVERIFY(
        download.start(f.responder.url("/media/video/p.mp4").toString(), m_temp.filePath("progress/p.mp4")));
    // The first bytes at once ...
    QVERIFY(progress.wait(5000));
    // The first report comes at once: 65536 of 524288.
    QCOMPARE(progress.at(0), (QVariantList{qint64(piece), qint64(8 * piece)}));
    // ... the next ones not before the interval is over, then only the latest count.
    QTRY_COMPARE(download.received(), 4 * piece);
    // All four pieces, 262144 bytes, have arrived, yet only one report was made, because the clock
    // has not moved.
    QCOMPARE(progress.count(), 1);
    // One millisecond short of the interval: still no report.
    clock.advance(FileDownload::progressIntervalMs - 1);
    QCOMPARE(progress.count(), 1);
    clock.advance(1);
    // The interval is over: one report, with only the latest count, 262144 of 524288.
    QCOMPARE(progress.count(), 2);
    QCOMPARE(progress.at(1), (QVariantList{qint64(4 * piece), qint64(8 * piece)}));
    // Nothing new, nothing reported.
    clock.advance(10 * FileDownload::progressIntervalMs);
    QCOMPARE(progress.count(), 2);

    // A body that completes: its full count, however soon it comes, only once the file is in
    // place, so that the bar never shows a success that the rename could still undo.
    ScriptedReply complete;
    // No Content-Length this time, so the total is known only at the end.
    complete.headers = {{"Content-Type", "video/mp4"}};
    for (int i = 0; i < 4; ++i)
        complete.fragments << std::pair{5, QByteArray(piece, char('e' + i))};
    f.responder.enqueue(complete);
    const QString path = m_temp.filePath("progress/q.mp4");
    FileDownload second;
    QSignalSpy reports(&second, &FileDownload::progress);
    QSignalSpy done(&second, &FileDownload::finished);
    bool savedAtFullCount = false;
    // Records whether the file already has its full size at the moment the full count is reported.
    connect(&second, &FileDownload::progress, this, [&](qint64 received, qint64 total) {
        if (received == total)
            savedAtFullCount = QFileInfo(path).size() == total;
    });
    QVERIFY(second.start(f.responder.url("/media/video/q.mp4").toString(), path));
    QVERIFY(done.wait(5000));
    QVERIFY(done.at(0).at(0).toBool());
    // The clock stays still, so there is room for no more than the first report and the final one.
    QVERIFY(reports.count() <= 2); // the first bytes and the end; the clock never moved
    QCOMPARE(reports.last(), (QVariantList{qint64(4 * piece), qint64(4 * piece)}));
    QVERIFY(savedAtFullCount);
}

void TestDownloads::progressOverlay_data()
{
    QTest::addColumn<qreal>("fraction");
    QTest::addColumn<int>("kind");
    QTest::addColumn<qreal>("bar");
    QTest::newRow("start") << 0.0 << int(Toast::Progress) << 0.0;
    QTest::newRow("half") << 0.5 << int(Toast::Progress) << 0.5;
    QTest::newRow("complete") << 1.0 << int(Toast::Success) << 1.0;
    QTest::newRow("150 of 100 bytes") << 1.5 << int(Toast::Success) << 1.0;
}

void TestDownloads::progressOverlay()
{
    QFETCH(qreal, fraction);
    QFETCH(int, kind);
    QFETCH(qreal, bar);

    resetToast();
    // Loading shows first, so the check sees it replaced by progress or by success.
    Toast::instance()->showLoading();
    const QString folder = QStringLiteral("/data/Qirvo/video/2026-12-15");
    // A fraction of 1 or more counts as a success; the bar stops at 1, so 1.5 shows as 1.0.
    const bool succeeded = FileSaver::showDownloadProgress(fraction, folder);
    QCOMPARE(succeeded, kind == int(Toast::Success));
    QCOMPARE(int(Toast::instance()->kind()), kind);
    QCOMPARE(Toast::instance()->progress(), bar);
    QCOMPARE(Toast::instance()->text(),
        succeeded ? QStringLiteral("已保存到 /data/Qirvo/video/2026-12-15") : QStringLiteral("正在下载"));
    // Cleared again so that the next case starts without a toast.
    resetToast();
}

void TestDownloads::aCutSaveGoesOnWithTheRestOnly_data()
{
    QTest::addColumn<QString>("cut");
    QTest::newRow("connection lost") << "lost";
    QTest::newRow("stalled") << "stalled";
    QTest::newRow("program closed") << "closed";
}

void TestDownloads::aCutSaveGoesOnWithTheRestOnly()
{
    QFETCH(QString, cut);

    ClientFixture f;
    resetToast();
    // A shortened time-out, so the stalled row gives up quickly.
    f.api.setTransferTimeout(300);
    // A 524288-byte body; half is 262144.
    ServedFile served{patterned(512 * 1024)};
    const qint64 half = served.body.size() / 2;
    const QString url = f.responder.url(QStringLiteral("/media/video/r.mp4")).toString();
    const QVariantMap item = work(QStringLiteral("2026-12-18 10:00:00"), url);
    const QString path = DownloadPaths::videoFilePath(item);
    const QString day = DownloadPaths::dayFolder(item);
    QDir(day).removeRecursively();

    // Half the body, then the connection closes, or stays open and silent.
    f.responder.enqueue(served.answer({}, half, cut != "lost"));
    auto first = std::make_unique<FileSaver>();
    first->setTarget(url, path, day);
    QSignalSpy firstDone(first.get(), &FileSaver::downloadFinished);
    first->download();
    if (cut == "closed") {
        // Waits until the half is on disk, then deletes the saver as a closing program would, and
        // waits for its thread to end.
        QTRY_COMPARE(QFileInfo(FileDownloadPart::partPath(path)).size(), half);
        first.reset();
        QTRY_COMPARE(fetchThreads(), 0);
    } else {
        QVERIFY(firstDone.wait(5000));
        QCOMPARE(firstDone.at(0).at(0).toBool(), false);
        QCOMPARE(first->saveLabel(), FileSaver::saveText);
    }
    // Beside the target, never under its name.
    QCOMPARE(filesBelow(day), (QStringList{QStringLiteral("r.mp4.part"), QStringLiteral("r.mp4.part.json")}));
    QCOMPARE(QFileInfo(FileDownloadPart::partPath(path)).size(), half);

    // The next save asks for the rest only, and its overlay starts at the half already saved.
    resetToast();
    // From now on each request is answered from served, so the Range and If-Range of the next save
    // are honoured.
    f.responder.setHandler([&served](const RecordedRequest &request) { return served.answer(request); });
    FileSaver saver;
    saver.setTarget(url, path, day);
    // A part does not count as a saved file, so the label still offers to save.
    QCOMPARE(saver.updateSaveLabel(), false);
    QSignalSpy done(&saver, &FileSaver::downloadFinished);
    saver.download();
    QCOMPARE(Toast::instance()->kind(), Toast::Progress);
    // The overlay starts at 262144 / 524288 = 0.5, the half that is already saved.
    QCOMPARE(Toast::instance()->progress(), 0.5);
    QVERIFY(done.wait(5000));
    QVERIFY(done.at(0).at(0).toBool());

    QCOMPARE(f.responder.requests().size(), 2);
    const RecordedRequest resumed = f.responder.requests().at(1);
    // The resumed request asks for bytes=262144-, with the ETag from the first answer as If-Range.
    QCOMPARE(resumed.header("Range"), "bytes=" + QByteArray::number(half) + '-');
    QCOMPARE(resumed.header("If-Range"), served.etag);
    // 262144 bytes from each answer, 524288 in all, so no byte was sent twice.
    QCOMPARE(served.sent, qint64(served.body.size())); // each half once
    QCOMPARE(readAll(path), QString::fromLatin1(served.body.toHex()));
    QCOMPARE(filesBelow(day), QStringList{QStringLiteral("r.mp4")});
    QCOMPARE(Toast::instance()->text(), FileSaver::savedMessage(day));
    QCOMPARE(saver.saveLabel(), FileSaver::openText);
}

void TestDownloads::aPartThatCannotGoOnStartsOver_data()
{
    QTest::addColumn<QString>("answer"); // to the request for the rest
    QTest::addColumn<int>("requests");
    QTest::addColumn<bool>("changed");

    QTest::newRow("changed ETag: the whole new body") << "whole" << 2 << true;
    QTest::newRow("changed ETag on a range answered anyway") << "206 changed" << 3 << true;
    QTest::newRow("200 to a range") << "200" << 2 << false;
    QTest::newRow("range not satisfiable") << "416" << 3 << false;
}

void TestDownloads::aPartThatCannotGoOnStartsOver()
{
    QFETCH(QString, answer);
    QFETCH(int, requests);
    QFETCH(bool, changed);

    ClientFixture f;
    // A 307200-byte body, cut after 102400 bytes on the first attempt.
    ServedFile served{patterned(300 * 1024)};
    const qint64 cut = 100 * 1024;
    const QString url = f.responder.url(QStringLiteral("/media/video/s.mp4")).toString();
    const QString folder = m_temp.filePath(QStringLiteral("startover/") + QTest::currentDataTag());
    const QString path = folder + QStringLiteral("/s.mp4");
    // The first answer is the whole body with ETag v1, cut short, which leaves a part of 102400
    // bytes.
    f.responder.enqueue(served.answer({}, cut));
    {
        FileDownload download;
        QSignalSpy done(&download, &FileDownload::finished);
        QVERIFY(download.start(url, path));
        QVERIFY(done.wait(5000));
        QCOMPARE(download.failure(), FileDownload::Failure::Incomplete);
    }
    QCOMPARE(QFileInfo(FileDownloadPart::partPath(path)).size(), cut);

    // The body as it is now: another one, with another ETag, when it changed.
    ServedFile now = served;
    if (changed) {
        // A changed body of 286720 bytes, made with another seed, under ETag v2.
        now.body = patterned(280 * 1024, 1);
        now.etag = "\"v2\"";
    }
    f.responder.setHandler([&](const RecordedRequest &request) {
        // A request without Range gets the whole current body.
        if (request.header("Range").isEmpty())
            return now.answer(request);
        if (answer == "whole" || answer == "200")
            return now.answer(RecordedRequest{}); // If-Range no longer holds / Range ignored
        if (answer == "416") {
            // 416, with the current size in Content-Range.
            ScriptedReply refused = ScriptedReply::text("", "text/plain", 416);
            refused.headers << std::pair{
                QByteArray("Content-Range"), "bytes */" + QByteArray::number(now.body.size())};
            return refused;
        }
        // A server that answers the range of the new body as if nothing had changed.
        RecordedRequest unconditional = request;
        unconditional.headers.removeIf([](const auto &header) { return header.first == "If-Range"; });
        return now.answer(unconditional);
    });
    FileDownload download;
    QSignalSpy done(&download, &FileDownload::finished);
    QSignalSpy progress(&download, &FileDownload::progress);
    QVERIFY(download.start(url, path));
    // Right after start, received() already counts the part, 102400 bytes.
    QCOMPARE(download.received(), cut);
    QVERIFY(done.wait(5000));
    QVERIFY2(done.at(0).at(0).toBool(), qPrintable(download.errorString()));

    QCOMPARE(f.responder.requests().size(), requests);
    QVERIFY(!f.responder.requests().at(1).header("Range").isEmpty());
    // Starting over is one more exchange, for the whole body, never the range again.
    if (requests == 3)
        QVERIFY(!f.responder.requests().at(2).hasHeader("Range"));
    QCOMPARE(readAll(path), QString::fromLatin1(now.body.toHex()));
    QCOMPARE(filesBelow(folder), QStringList{QStringLiteral("s.mp4")});
    // The last report is the full size of the body as it is now.
    QCOMPARE(progress.last(), (QVariantList{qint64(now.body.size()), qint64(now.body.size())}));
}

void TestDownloads::aRedirectToAnotherHostIsFollowedOnce_data()
{
    QTest::addColumn<bool>("dropped"); // the other host drops the connection instead of answering
    QTest::newRow("answered") << false;
    QTest::newRow("dropped") << true;
}

void TestDownloads::aRedirectToAnotherHostIsFollowedOnce()
{
    QFETCH(bool, dropped);

    ClientFixture f;
    // The first host is the service on this computer; its owner's key never leaves it.
    OwnerKey::use(f.responder.url(), "owner-key");
    // Forgotten at the end, so later cases send no key.
    auto forget = qScopeGuard([] { OwnerKey::forget(); });
    ScriptedResponder other;
    f.responder.enqueue(ScriptedReply::redirect(other.url(QStringLiteral("/cdn/v.mp4?sig=1")).toEncoded()));
    // Were either request sent again, these would answer it.
    f.responder.enqueue(ScriptedReply::text("again", "video/mp4"));
    if (dropped)
        other.enqueue(ScriptedReply::withMode(ScriptedReply::Mode::CloseWithoutReply));
    other.enqueue(ScriptedReply::text("from the other host", "video/mp4"));
    other.enqueue(ScriptedReply::text("again", "video/mp4"));

    const QString path = m_temp.filePath(QStringLiteral("redirect/") + QTest::currentDataTag() + "/v.mp4");
    FileDownload download;
    QSignalSpy done(&download, &FileDownload::finished);
    QVERIFY(download.start(f.responder.url(QStringLiteral("/media/video/v.mp4")).toString(), path));
    QVERIFY(done.wait(5000));
    QTRY_COMPARE(fetchThreads(), 0);
    QCoreApplication::processEvents();

    // One request to each host: the redirect is followed once, and neither request is sent again.
    QCOMPARE(f.responder.requests().size(), 1);
    QCOMPARE(other.requests().size(), 1);
    QCOMPARE(other.requests().at(0).target, QByteArray("/cdn/v.mp4?sig=1"));
    QCOMPARE(f.responder.requests().at(0).header(OwnerKey::headerName), QByteArray("owner-key"));
    // The key goes only to the host it belongs to, never with the redirect to the other one.
    QVERIFY(!other.requests().at(0).hasHeader(OwnerKey::headerName));
    QCOMPARE(done.count(), 1);
    QCOMPARE(done.at(0).at(0).toBool(), !dropped);
    QCOMPARE(download.failure(), dropped ? FileDownload::Failure::Interrupted : FileDownload::Failure::None);
    QCOMPARE(
        readAll(path), dropped ? QString() : QString::fromLatin1(QByteArray("from the other host").toHex()));
}

void TestDownloads::eachUserSavesIntoTheirOwnFolder()
{
    ClientFixture f;
    // The shared home folder comes back even if a check fails.
    auto restore = qScopeGuard([this] { useHome(m_temp.filePath(QStringLiteral("home"))); });
    const QString url = f.responder.url(QStringLiteral("/media/video/u.mp4")).toString();
    const QVariantMap item = work(QStringLiteral("2026-12-18 09:00:00"), url);
    const QStringList users{QStringLiteral("alice"), QStringLiteral("bob")};
    // Every group and other permission bit, none of which may be set on the folders that a save
    // creates.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
        | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

    for (const QString &user : users) {
        const QString home = m_temp.filePath(QStringLiteral("users/") + user);
        useHome(home);
        // The download folder follows the user whose home is current.
        const QString root = DownloadPaths::downloadFolder();
        QCOMPARE(root, home + QStringLiteral("/Downloads/Qirvo"));
        FileSaver saver;
        saver.setTarget(url, DownloadPaths::videoFilePath(item), DownloadPaths::dayFolder(item));
        // What the other user saved is not this user's.
        QCOMPARE(saver.updateSaveLabel(), false);
        f.responder.enqueue(ScriptedReply::text(user.toUtf8() + "'s video", "video/mp4"));
        QSignalSpy done(&saver, &FileSaver::downloadFinished);
        saver.download();
        QVERIFY(done.wait(5000));
        QVERIFY(done.at(0).at(0).toBool());
        for (const QString &folder : {root, root + QStringLiteral("/video"), DownloadPaths::dayFolder(item)})
            QCOMPARE(int(QFileInfo(folder).permissions() & others), 0);
    }
    for (const QString &user : users) {
        const QString root
            = m_temp.filePath(QStringLiteral("users/") + user + QStringLiteral("/Downloads/Qirvo"));
        // Each user's folder holds only that user's file, with that user's bytes.
        QCOMPARE(filesBelow(root), QStringList{QStringLiteral("video/2026-12-18/u.mp4")});
        QCOMPARE(readAll(root + QStringLiteral("/video/2026-12-18/u.mp4")),
            QString::fromLatin1(QByteArray(user.toUtf8() + "'s video").toHex()));
    }
}

void TestDownloads::partsOlderThanAWeekAreRemoved()
{
    const QString root = m_temp.filePath(QStringLiteral("stale"));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Parts and their .json files of various ages, plus a saved file and a .json or a part without
    // its partner.
    const QList<std::pair<QString, int>> files{// name, age in days
        {QStringLiteral("video/d1/old.mp4.part"), 8}, {QStringLiteral("video/d1/old.mp4.part.json"), 8},
        {QStringLiteral("video/d2/recent.mp4.part"), 6}, {QStringLiteral("video/d2/recent.mp4.part.json"), 9},
        {QStringLiteral("video/d1/saved.mp4"), 30}, {QStringLiteral("picture/lost.png.part.json"), 8},
        {QStringLiteral("picture/old.png.part"), 20}};
    for (const auto &[name, days] : files) {
        QVERIFY(QDir().mkpath(QFileInfo(root + '/' + name).path()));
        QFile file(root + '/' + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
        // Flushed first, so that no buffered write on close can update the time set next.
        QVERIFY(file.flush());
        QVERIFY(file.setFileTime(now.addDays(-days), QFileDevice::FileModificationTime));
    }
    // Four files go, old.mp4's part and .json and both picture files, while removeStale reports 2.
    QCOMPARE(FileDownloadPart::removeStale(root, now), 2);
    // A recent part keeps its information, however old that is; saved files are never touched.
    QCOMPARE(filesBelow(root),
        (QStringList{QStringLiteral("video/d1/saved.mp4"), QStringLiteral("video/d2/recent.mp4.part"),
            QStringLiteral("video/d2/recent.mp4.part.json")}));
}

void TestDownloads::theSavedMessageNamesTheFolder_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("message");
    // The home folder is "/h" here.
    QTest::newRow("short") << "/data/Qirvo/picture"
                           << "已保存到 /data/Qirvo/picture";
    QTest::newRow("in the home folder") << "/h/Downloads/Qirvo/video/2026-12-15"
                                        << "已保存到 ~/Downloads/Qirvo/video/2026-12-15";
    QTest::newRow("the home folder itself") << "/h"
                                            << "已保存到 ~";
    // Starts with the text /h but is not below it, so no ~ appears.
    QTest::newRow("a home folder's name as a prefix only") << "/hx/Qirvo"
                                                           << "已保存到 /hx/Qirvo";
    // Too long, so it is cut from the left at a folder boundary, with an ellipsis in front.
    QTest::newRow("long: shortened from the left, at a folder")
        << "/media/a-rather-long-disk-name/users/someone/Qirvo/video/2026-12-15"
        << "已保存到 …/users/someone/Qirvo/video/2026-12-15";
    // A single name of 60 characters has no folder boundary to cut at, so only its last 39
    // characters follow the ellipsis.
    QTest::newRow("long, one name") << "/" + QString(60, QChar(0x6587))
                                    << "已保存到 …" + QString(39, QChar(0x6587));
}

void TestDownloads::theSavedMessageNamesTheFolder()
{
    QFETCH(QString, folder);
    QFETCH(QString, message);
    // /h is the home folder only for this case; the guard puts the shared one back.
    useHome(QStringLiteral("/h"));
    auto restore = qScopeGuard([this] { useHome(m_temp.filePath(QStringLiteral("home"))); });
    QCOMPARE(FileSaver::savedMessage(folder), message);
}

#if defined(Q_OS_LINUX)
void TestDownloads::theSavedFileIsShownInItsFolder()
{
    // Needs the private bus from initTestCase.
    if (m_busAddress.isEmpty())
        QSKIP("dbus-daemon did not start");
    resetToast();
    StandInOpener opener;
    // A space and parentheses in the folder, a space and # in the file name.
    const QString folder = m_temp.filePath(QStringLiteral("shown/my videos (1)"));
    const QString file = folder + QStringLiteral("/a b#1.mp4");
    QVERIFY(QDir().mkpath(folder));
    QFile saved(file);
    QVERIFY(saved.open(QIODevice::WriteOnly));
    saved.close();
    FileSaver saver;
    saver.setTarget(QStringLiteral("http://127.0.0.1:9/a.mp4"), file, folder);

    // No file manager on the bus: its folder opens.
    saver.openFolder();
    QTRY_COMPARE(opener.arguments(), (QStringList{"1", folder}));
    opener.forget();

    // A file manager there shows the file itself, selected; the opener is not used.
    FakeFileManager manager;
    // A connection of its own, named so that the guard can close it by that name.
    QDBusConnection connection = QDBusConnection::connectToBus(m_busAddress, QStringLiteral("file manager"));
    auto disconnect = qScopeGuard([] { QDBusConnection::disconnectFromBus(QStringLiteral("file manager")); });
    QVERIFY(connection.registerObject(
        QStringLiteral("/org/freedesktop/FileManager1"), &manager, QDBusConnection::ExportAllSlots));
    QVERIFY(connection.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    saver.openFolder();
    // The file is shown as one fully encoded file URI, so the # in its name cannot be read as the
    // start of a fragment.
    QTRY_COMPARE(manager.shown, QStringList{QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)});
    // The opener's record stays empty, so it was not started again.
    QCOMPARE(opener.arguments(), QStringList());
    QVERIFY(Toast::instance()->kind() != Toast::Error);
}
#endif

#if defined(Q_OS_LINUX)
void TestDownloads::openWithSystemPassesThePathAsOneArgument_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "2026-12-15";
    QTest::newRow("spaces and parentheses") << "my videos (1)";
    // Text that a shell would run as commands, or would split, if the path ever reached one.
    QTest::newRow("shell words") << "$(touch pwned); `touch pwned` 'q' \"d\" & | > <";
}

void TestDownloads::openWithSystemPassesThePathAsOneArgument()
{
    QFETCH(QString, name);

    StandInOpener opener;
    QTemporaryDir work;
    const QString folder = work.filePath(name);
    QVERIFY(QDir().mkpath(folder));
    // Returns false for a path that does not exist.
    QVERIFY(!openWithSystem(work.filePath("missing")));
    QVERIFY(openWithSystem(folder));
    // The opener receives exactly one argument, the folder, whatever characters its name holds.
    QTRY_COMPARE(opener.arguments(), (QStringList{"1", folder}));
    // No file named pwned appears, neither here nor in the temporary folder, so none of the name
    // was run as a command.
    QVERIFY(!QFile::exists(QDir::current().filePath("pwned")));
    QVERIFY(!QFile::exists(work.filePath("pwned")));
}
#endif

QTEST_MAIN(TestDownloads)
#include "tst_downloads.moc"
