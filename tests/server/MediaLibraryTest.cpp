/*
 * Drives MediaLibrary and MediaFile directly on temporary folders, checking that only names of a
 * known kind reach the disk, that per-file locks are released once a fetch ends, and that a failed
 * write leaves neither the target nor a partial file. Write failures come from SizeLimit, which
 * lowers the file size limit for one scope; slots needing it skip on systems without it. Each slot
 * makes its own folder and MediaLibrary, sharing only the catalogue checked in initTestCase.
 */
#include "MediaLibrary.h"
#include "MediaFile.h"
#include "SeedCatalogue.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#if defined(Q_OS_UNIX)
#include <csignal>
#include <sys/resource.h>
#endif

// The files behind /media: which names reach the disk at all, the per-file locks, and writes
// that fail (a full disk, shown here through a tiny file size limit) leaving nothing that looks
// finished.
class MediaLibraryTest : public QObject
{
    Q_OBJECT

    // Lowers this process's file size limit while it lives; writes past it fail (EFBIG), as
    // on a full disk, instead of ending the process. POSIX systems have such a limit.
    class SizeLimit
    {
    public:
        // SIGXFSZ is ignored first, since otherwise exceeding the limit ends the process instead
        // of failing the write. Only the soft limit is lowered, the old limits are saved for the
        // destructor, and m_ok records whether setrlimit succeeded; on other systems it stays
        // false.
        explicit SizeLimit(qint64 bytes)
        {
#if defined(Q_OS_UNIX)
            std::signal(SIGXFSZ, SIG_IGN);
            getrlimit(RLIMIT_FSIZE, &m_saved);
            rlimit lowered = m_saved;
            lowered.rlim_cur = rlim_t(bytes);
            m_ok = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
#else
            Q_UNUSED(bytes);
#endif
        }
        // Restores the saved limits; slots rely on this at scope end before writing again.
        ~SizeLimit()
        {
#if defined(Q_OS_UNIX)
            setrlimit(RLIMIT_FSIZE, &m_saved);
#endif
        }
        // constexpr so a slot can skip before constructing a limit.
        static constexpr bool isAvailable()
        {
#if defined(Q_OS_UNIX)
            return true;
#else
            return false;
#endif
        }
        bool ok() const
        {
            return m_ok;
        }

    private:
#if defined(Q_OS_UNIX)
        rlimit m_saved{};
#endif
        bool m_ok = false;
    };

    // Lists leftover files whose names contain ".part", the form an unfinished write takes here.
    static QStringList partials(const QString &dir)
    {
        return QDir(dir).entryList({QStringLiteral("*.part*")}, QDir::Files);
    }

    SeedCatalogue m_catalogue;

private slots:
    void initTestCase()
    {
        QVERIFY(m_catalogue.isValid());
    }

    void namesOfNoKindCreateNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::newRow("unknown kind") << "anything"
                                      << "x.png";
        QTest::newRow("kind that looks like one") << "styles"
                                                  << "1.png";
        QTest::newRow("known kind, wrong extension") << "style"
                                                     << "1.mp3";
        QTest::newRow("video of a picture kind") << "tip"
                                                 << "qrcode.mp4";
    }
    // A refused name must not even create its kind's folder, so the root stays empty.
    void namesOfNoKindCreateNothing()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QTemporaryDir root;
        MediaLibrary media(root.path(), m_catalogue);
        MediaLibrary::File file;
        QCOMPARE(media.fetch(kind, name, &file), MediaLibrary::Outcome::NotFound);
        QVERIFY(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    }

    // 200 misses and one made file must leave no locks behind, so the lock table cannot grow with
    // the names clients try.
    void locksLastOnlyWhileAFileIsMade()
    {
        QTemporaryDir root;
        MediaLibrary media(root.path(), m_catalogue);
        MediaLibrary::File file;
        for (int i = 0; i < 200; ++i)
            QCOMPARE(media.fetch(QStringLiteral("style"), QStringLiteral("9%1.png").arg(i), &file),
                MediaLibrary::Outcome::NotFound);
        QCOMPARE(media.fetch(QStringLiteral("style"), QStringLiteral("1.png"), &file),
            MediaLibrary::Outcome::Ready);
        QCOMPARE(media.lockCount(), 0);
    }

    // A 1024-byte limit makes the picture's write fail. The second fetch must fail too, showing
    // the first failure left nothing that passes for finished; once the limit is lifted, the same
    // fetch succeeds.
    void aWriteThatFailsLeavesNoFile()
    {
        if (!SizeLimit::isAvailable())
            QSKIP("no file size limit on this system");
        QTemporaryDir root;
        MediaLibrary media(root.path(), m_catalogue);
        MediaLibrary::File file;
        {
            const SizeLimit limit(1024);
            QVERIFY(limit.ok());
            QCOMPARE(media.fetch(QStringLiteral("style"), QStringLiteral("1.png"), &file),
                MediaLibrary::Outcome::Failed);
            QCOMPARE(media.fetch(QStringLiteral("style"), QStringLiteral("1.png"), &file),
                MediaLibrary::Outcome::Failed);
        }
        const QString dir = root.filePath(QStringLiteral("style"));
        QVERIFY(!QFile::exists(dir + QStringLiteral("/1.png")));
        QCOMPARE(partials(dir), QStringList());
        // With room again the same request makes the picture whole.
        QCOMPARE(media.fetch(QStringLiteral("style"), QStringLiteral("1.png"), &file),
            MediaLibrary::Outcome::Ready);
        QVERIFY(!QImage(file.path).isNull());
    }

    // A zero-length file already in place counts as not made, so the fetch builds the picture
    // again.
    void anEmptyFileIsMadeAgain()
    {
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("tip")));
        QFile empty(root.filePath(QStringLiteral("tip/thumb.png")));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        MediaLibrary media(root.path(), m_catalogue);
        MediaLibrary::File file;
        QCOMPARE(media.fetch(QStringLiteral("tip"), QStringLiteral("thumb.png"), &file),
            MediaLibrary::Outcome::Ready);
        QVERIFY(!QImage(file.path).isNull());
    }

    // The limit is in bytes: a size equal to it fits, one byte more fails, and an empty payload is
    // refused even with room.
    void replaceWritesAllOrNothing_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("written");
        QTest::newRow("fits") << 64 * 1024 << 20000 << true;
        QTest::newRow("exactly at the limit") << 20000 << 20000 << true;
        QTest::newRow("one byte over") << 20000 << 20001 << false;
        QTest::newRow("far over") << 4096 << 200000 << false;
        QTest::newRow("nothing to write") << 64 * 1024 << 0 << false;
    }
    void replaceWritesAllOrNothing()
    {
        QFETCH(int, limit);
        QFETCH(int, size);
        QFETCH(bool, written);
        if (!SizeLimit::isAvailable())
            QSKIP("no file size limit on this system");
        QTemporaryDir root;
        const QString target = root.filePath(QStringLiteral("picture.png"));
        const QByteArray bytes(size, 'x');
        QString error;
        bool ok = false;
        {
            const SizeLimit lowered{limit};
            QVERIFY(lowered.ok());
            ok = MediaFile::replace(target, bytes, &error);
        }
        QCOMPARE(ok, written);
        // Error text is set exactly when replace fails.
        QCOMPARE(error.isEmpty(), written);
        QCOMPARE(QFile::exists(target), written);
        if (written) {
            QFile file(target);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), bytes);
        }
        QCOMPARE(partials(root.path()), QStringList());
    }
};

QTEST_MAIN(MediaLibraryTest)
#include "MediaLibraryTest.moc"
