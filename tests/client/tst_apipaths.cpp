/*
 * Checks that ApiPaths joins a chosen base host with each endpoint's path. The base for each group
 * comes from a reader of the stored environment value, called once at that group's first use.
 * Agreement pages always use the primary host. The catalogue splits endpoints into a main group
 * and a secondary group.
 */
#include "ApiPaths.h"

#include <QTest>

using Stored = std::optional<QString>;
// Lets std::optional<QString> be a QTest column type and carried in a QVariant.
Q_DECLARE_METATYPE(Stored)

class TestApiPaths : public QObject
{
    Q_OBJECT

private slots:
    void environmentChoosesHost_data();
    void environmentChoosesHost();
    void baseIsChosenOnceAndAgreementsStayPrimary();
    void catalogueGroups();
};

void TestApiPaths::environmentChoosesHost_data()
{
    QTest::addColumn<Stored>("stored");
    QTest::addColumn<bool>("primary");
    QTest::newRow("absent") << Stored() << true;
    QTest::newRow("\"1\"") << Stored(QStringLiteral("1")) << true;
    // Only an absent value or "1" gives the primary host; "2" and an empty string both give the
    // secondary one.
    QTest::newRow("\"2\"") << Stored(QStringLiteral("2")) << false;
    QTest::newRow("empty") << Stored(QString()) << false;
}

void TestApiPaths::environmentChoosesHost()
{
    QFETCH(Stored, stored);
    QFETCH(bool, primary);

    // The primary host is given with a trailing slash, yet the expected URLs show no doubled
    // slash.
    ApiPaths paths([stored] { return stored; }, "https://a.example/", "https://b.example");
    const QString host = primary ? QStringLiteral("https://a.example") : QStringLiteral("https://b.example");
    QCOMPARE(paths.url(ApiPaths::User), host + "/api/user");
    QCOMPARE(paths.url(ApiPaths::Layout), host + "/api/layout"); // secondary group
    QCOMPARE(paths.url(ApiPaths::CourseList), host + "/api/course/list");
    QCOMPARE(paths.privacyAgreementUrl(), QStringLiteral("https://a.example/api/privacyAgreement"));
    QCOMPARE(paths.userAgreementUrl(), QStringLiteral("https://a.example/api/userAgreement"));
}

void TestApiPaths::baseIsChosenOnceAndAgreementsStayPrimary()
{
    Stored stored;
    int reads = 0;
    ApiPaths paths(
        [&] {
            ++reads;
            return stored;
        },
        "https://a.example", "https://b.example");
    QCOMPARE(paths.url(ApiPaths::WorksSubmit), QStringLiteral("https://a.example/api/video/worksSubmit"));
    stored = QStringLiteral("2"); // changed while running: takes effect at the next start
    QCOMPARE(paths.url(ApiPaths::Works), QStringLiteral("https://a.example/api/video/works"));
    QCOMPARE(paths.mainBase(), QStringLiteral("https://a.example"));
    // One read so far: the later change to stored has no effect on a base already chosen.
    QCOMPARE(reads, 1);
    // The secondary base is chosen by the same rule at its own first use.
    QCOMPARE(paths.url(ApiPaths::Feedback), QStringLiteral("https://b.example/api/feedback"));
    QCOMPARE(reads, 2);

    // mainBase works here even though no URL has been asked for yet.
    ApiPaths notOpenYet([] { return Stored(); }, "https://a.example", "https://b.example");
    QCOMPARE(notOpenYet.mainBase(), QStringLiteral("https://a.example"));
}

void TestApiPaths::catalogueGroups()
{
    QStringList secondary;
    QSet<QString> all;
    for (int i = 0; i < ApiPaths::EndpointCount; ++i) {
        const auto endpoint = ApiPaths::Endpoint(i);
        QVERIFY(ApiPaths::path(endpoint).startsWith(QLatin1String("/api/")));
        all.insert(ApiPaths::path(endpoint));
        if (ApiPaths::isSecondary(endpoint))
            secondary << ApiPaths::path(endpoint);
    }
    // Counts distinct paths, so 32 means no two endpoints share a path.
    QCOMPARE(all.size(), 32);
    // Secondary paths are listed in endpoint order.
    QCOMPARE(secondary,
        (QStringList{"/api/layout", "/api/video/course", "/api/course/list", "/api/course/book",
            "/api/tip/floating", "/api/feedback"}));
}

QTEST_GUILESS_MAIN(TestApiPaths)
#include "tst_apipaths.moc"
