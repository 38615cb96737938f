/*
 * Tests the settings screen and the complaint form, first through their C++ classes and then as
 * QML pages driven by the keyboard. Each test starts from a ClientFixture and usually signIn,
 * which stores a token and a record and fills every part of the model, so the checks can show
 * which parts sign-out clears. SettingsScreen supplies the six rows, the version line, row taps,
 * sign-out and account deletion; deletion waits for the service's answer, and only code 10000 with
 * HTTP success signs out. ComplaintForm checks its two texts before sending and shows each outcome
 * through the Toast. URL handlers registered with QDesktopServices catch browser opens, and
 * showPage loads a page from qrc into a window for the keyboard tests.
 */
#include "AppInfo.h"
#include "ClientFixture.h"
#include "ComplaintForm.h"
#include "ExternalUrl.h"
#include "QmlWarnings.h"
#include "SettingsScreen.h"

#include <QDesktopServices>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Static QML plugins are imported so the engine in showPage can resolve the pages' modules.
Q_IMPORT_QML_PLUGIN(Qirvo_AppPlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_SupportPlugin)

Q_DECLARE_METATYPE(ScriptedReply)
Q_DECLARE_METATYPE(Platform::System)

namespace {

// Stored by signIn and compared with the file after a refused deletion.
const QString storedRecord = QStringLiteral(R"({"user_id":41,"phone":"13800000000"})");

// Stands in for the system browser: the addresses it was asked to show.
class BrowserStandIn : public QObject
{
    Q_OBJECT
public:
    // Every address handed over, in the order received.
    QStringList opened;
public slots:
    // Called by QDesktopServices through the slot name "open" given to setUrlHandler, once per
    // openUrl call for a registered scheme.
    void open(const QUrl &url) { opened << url.toString(); }
};

// A signed-in session with a filled model, as after a sign-in and a visit to the home page.
void signIn(ClientFixture &f)
{
    // Token, record and headers first, so requests from the screen carry this token.
    f.session->setToken(QStringLiteral("tok-settings"));
    f.session->setUserInfo(storedRecord);
    f.session->applyHeaders();
    // Every model part is filled so the sign-out checks can show which parts are cleared and that
    // course videos are kept.
    f.model.setUser({{"user_id", 41}});
    f.model.setWorks({QVariantMap{{"work_id", 1}}});
    f.model.setWorkFrames({QVariantMap{{"detail_id", 2}}});
    f.model.setFloatingTip({{"title", "tip"}});
    f.model.setLiveSection({{"list", QVariantList{1}}});
    f.model.setCourseVideos({QVariantMap{{"id", 3}}});
}

// What the preference file holds, read as the next start would read it.
QString storedText(ClientFixture &f, const QString &key)
{
    // A new QSettings reads the file from disk rather than the store's in-memory values.
    return QSettings(f.preferences.filePath(), QSettings::IniFormat).value(key).toString();
}

// The Authorization header of one more request, as it leaves the client.
QByteArray nextAuthorization(ClientFixture &f)
{
    bool done = false;
    // A probe with an empty body; the responder records it whatever the reply.
    f.api.post(f.responder.url(QStringLiteral("/probe")).toString(), {}, nullptr,
        [&done](const ApiResult &) { done = true; });
    // Returns "timed out" or "missing" in place of a header so those failures never look like a
    // real empty header.
    if (!QTest::qWaitFor([&done] { return done; }, 5000))
        return "timed out";
    const RecordedRequest probe = f.requestsTo("/probe").constLast();
    // Tells an absent header apart from one sent empty, which is what sign-out leaves.
    return probe.hasHeader("Authorization") ? probe.header("Authorization") : QByteArray("missing");
}

// The items below `root` with that object name, in drawing order (a Repeater's rows are not
// its QObject children).
QList<QQuickItem *> itemsNamed(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> found;
    // Depth first: each item comes before its own descendants, so rows come out in drawing order.
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == name)
            found << child;
        found << itemsNamed(child, name);
    }
    return found;
}

void typeText(QWindow *window, const char *text)
{
    // One key click per byte, so only plain ASCII text can be typed this way.
    for (const char *c = text; *c; ++c)
        QTest::keyClick(window, *c);
}

void waitForIdle()
{
    // The loading indicator clears once a request has been answered; up to 10 s.
    QTRY_VERIFY_WITH_TIMEOUT(!Toast::instance()->isLoading(), 10000);
}

} // namespace

// The settings page (rows, taps, version line), sign-out and account deletion with their
// effects on the session, the preference file and the model, and the complaint form.
class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    // Each test function fails on any QML warning.
    void init() { failOnQmlWarnings(); }
    void initTestCase();

    void rowsAreTheSixInOrder_data();
    void rowsAreTheSixInOrder();
    void versionLine_data();
    void versionLine();
    void desktopTapsOpenTheBrowser_data();
    void desktopTapsOpenTheBrowser();
    void aLinkNothingOpensShowsNothing();
    void onlyWebAddressesGoToTheBrowser_data();
    void onlyWebAddressesGoToTheBrowser();
    void otherRowsAskForConfirmationOrOpenTheForm();

    void signOutForgetsTheSession();
    void deletionSignsOutOnlyWhenTheServiceDeleted_data();
    void deletionSignsOutOnlyWhenTheServiceDeleted();

    void complaintChecks_data();
    void complaintChecks();
    void complaintReplies_data();
    void complaintReplies();

    void settingsPageByKeyboard();
    void complaintPageByKeyboard();

private:
    std::unique_ptr<QQuickWindow> showPage(QQmlEngine &engine, const QString &file, QQuickItem **page);
};

void TestSettings::initTestCase()
{
    AppInfo::instance()->fill();
    // The complaint body's device field is expected to carry exactly this id.
    AppInfo::instance()->deviceId = QStringLiteral("device-7");
}

void TestSettings::rowsAreTheSixInOrder_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<SettingsScreen::SettingItemType>("type");
    // Index, label, icon path and type of each row, in display order.
    QTest::newRow("privacy") << 0 << "隐私政策"
                             << "assets/setting/setting_privacy.png" << SettingsScreen::Privacy;
    QTest::newRow("service") << 1 << "服务条款"
                             << "assets/setting/setting_service.png" << SettingsScreen::Service;
    QTest::newRow("contact") << 2 << "联系我们"
                             << "assets/setting/setting_contact_us.png" << SettingsScreen::ContactUs;
    QTest::newRow("delete") << 3 << "注销账号"
                            << "assets/setting/setting_delete.png" << SettingsScreen::Delete;
    QTest::newRow("complaint") << 4 << "投诉举报"
                               << "assets/setting/setting_complaints_report.png"
                               << SettingsScreen::ComplaintsReport;
    QTest::newRow("apps") << 5 << "手机端下载"
                          << "assets/setting/setting_all_platform.png" << SettingsScreen::AllPlatform;
}

void TestSettings::rowsAreTheSixInOrder()
{
    QFETCH(int, index);
    QFETCH(QString, name);
    QFETCH(QString, icon);
    QFETCH(SettingsScreen::SettingItemType, type);
    const QList<SettingsScreen::SettingItem> items = SettingsScreen::items();
    QCOMPARE(items.size(), 6);
    QCOMPARE(items.at(index).name, name);
    QCOMPARE(items.at(index).icon, icon);
    QCOMPARE(items.at(index).type, type);
    // The icon path is relative to the client source folder and must point to an existing file.
    QVERIFY2(QFile::exists(QStringLiteral(QIRVO_CLIENT_DIR "/") + icon), qPrintable(icon));
    // What the page draws is the same table.
    const QVariantMap row = SettingsScreen().rows().at(index).toMap();
    QCOMPARE(row.value("name").toString(), name);
    QCOMPARE(row.value("icon").toString(), icon);
    QCOMPARE(row.value("type").toInt(), int(type));
}

void TestSettings::versionLine_data()
{
    QTest::addColumn<Platform::System>("system");
    QTest::addColumn<QString>("line");
    // Only Android appends " build " and the build number; every other system gives "V1.4.2 " with
    // a trailing space.
    QTest::newRow("Windows") << Platform::System::Windows << "V1.4.2 ";
    QTest::newRow("macOS") << Platform::System::MacOS << "V1.4.2 ";
    QTest::newRow("Linux") << Platform::System::Linux << "V1.4.2 ";
    QTest::newRow("iOS") << Platform::System::IOS << "V1.4.2 ";
    QTest::newRow("Android") << Platform::System::Android << "V1.4.2 build 37";
}

void TestSettings::versionLine()
{
    QFETCH(Platform::System, system);
    QFETCH(QString, line);
    QCOMPARE(SettingsScreen::versionLine(QStringLiteral("1.4.2"), QStringLiteral("37"), system), line);
    // This build is a desktop one: the version and a trailing space, no build number.
    const QString version = AppInfo::instance()->appVersion;
    QVERIFY(!version.isEmpty());
    QCOMPARE(SettingsScreen().versionLine(), QStringLiteral("V") + version + QLatin1Char(' '));
}

void TestSettings::desktopTapsOpenTheBrowser_data()
{
    QTest::addColumn<SettingsScreen::SettingItemType>("type");
    QTest::addColumn<QString>("url");
    // The agreement rows build on this primary host; the contact and apps rows use fixed addresses
    // from ApiPaths.
    const QString host = QStringLiteral("https://qirvo.example");
    QTest::newRow("privacy") << SettingsScreen::Privacy << host + "/api/privacyAgreement";
    QTest::newRow("service") << SettingsScreen::Service << host + "/api/userAgreement";
    QTest::newRow("contact") << SettingsScreen::ContactUs << ApiPaths::liveChatUrl();
    QTest::newRow("apps") << SettingsScreen::AllPlatform << ApiPaths::productSiteUrl();
}

void TestSettings::desktopTapsOpenTheBrowser()
{
    QFETCH(SettingsScreen::SettingItemType, type);
    QFETCH(QString, url);
    ClientFixture f;
    signIn(f);
    // Hosts are set before the tap so the agreement addresses are built on them.
    ApiPaths::instance().setHosts(
        QStringLiteral("https://qirvo.example"), QStringLiteral("https://alt.example"));
    BrowserStandIn browser;
    // With handlers for http and https, QDesktopServices hands the address to the recording object
    // instead of a browser.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
    QSignalSpy pushed(&f.navigator, &Navigator::pushRequested);
    SettingsScreen screen;
    screen.tap(type);
    // Removed right after the tap so later tests open nothing through this object.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(browser.opened, QStringList{url});
    QCOMPARE(pushed.count(), 0); // not the in-app web page
    QCOMPARE(f.toast.kind(), Toast::None);
    // A browser open sends no request of its own.
    QVERIFY(f.responder.requests().isEmpty());
}

void TestSettings::aLinkNothingOpensShowsNothing()
{
    // The offscreen platform has no browser to hand addresses to.
    ClientFixture f;
    signIn(f);
    SettingsScreen screen;
    // With no handler registered the open fails, yet neither row shows a toast or any text.
    for (const int row : {SettingsScreen::ContactUs, SettingsScreen::AllPlatform}) {
        screen.tap(row);
        QCOMPARE(f.toast.kind(), Toast::None);
        QCOMPARE(f.toast.text(), QString());
    }
}

void TestSettings::onlyWebAddressesGoToTheBrowser_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("opened");
    QTest::newRow("https") << "https://qirvo.example/a?b=1" << true;
    QTest::newRow("http, upper-case scheme") << "HTTP://qirvo.example/" << true;
    QTest::newRow("a local file") << "file:///etc/passwd" << false;
    QTest::newRow("a custom scheme") << "ms-settings:privacy" << false;
    QTest::newRow("script") << "javascript:alert(1)" << false;
    QTest::newRow("no host") << "https:///nothing" << false;
    QTest::newRow("not an address") << "qirvo example" << false;
    QTest::newRow("empty") << "" << false;
}

void TestSettings::onlyWebAddressesGoToTheBrowser()
{
    QFETCH(QString, url);
    QFETCH(bool, opened);
    BrowserStandIn browser;
    // Handlers on every scheme in the rows, so any address let through would show up in opened.
    for (const char *scheme : {"http", "https", "file", "ms-settings", "javascript"})
        QDesktopServices::setUrlHandler(QLatin1String(scheme), &browser, "open");
    const std::optional<QString> failure = openExternalUrl(url);
    for (const char *scheme : {"http", "https", "file", "ms-settings", "javascript"})
        QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    // An empty optional means the address was opened; a value holds the failure text.
    QCOMPARE(!failure.has_value(), opened);
    QCOMPARE(browser.opened.size(), opened ? 1 : 0);
    if (!opened)
        QCOMPARE(*failure, QStringLiteral("Could not launch ") + url);
}

void TestSettings::otherRowsAskForConfirmationOrOpenTheForm()
{
    ClientFixture f;
    signIn(f);
    SettingsScreen screen;
    QSignalSpy confirm(&screen, &SettingsScreen::deleteConfirmationRequested);
    QSignalSpy pushed(&f.navigator, &Navigator::pushRequested);
    QSignalSpy signInAsked(&f.navigator, &Navigator::signInRequested);

    screen.tap(SettingsScreen::Delete);
    QCOMPARE(confirm.count(), 1);
    // Delete only asks for confirmation; the deletion request comes from deleteAccount.
    QVERIFY(f.responder.requests().isEmpty()); // nothing is sent before "是"

    screen.tap(SettingsScreen::ComplaintsReport);
    QCOMPARE(pushed.count(), 1);
    // Signed in, the complaint row pushes the complaint page.
    QCOMPARE(pushed.at(0).at(0).toUrl(), QUrl(QStringLiteral("qrc:/Qirvo/Support/ComplaintPage.qml")));

    // Signed out (after a deletion the page stays open): the form needs a sign-in first.
    f.session->signOut();
    screen.tap(SettingsScreen::ComplaintsReport);
    QCOMPARE(pushed.count(), 1);
    // Signed out, it prompts instead; the push count stays at 1.
    QCOMPARE(signInAsked.count(), 1);
}

void TestSettings::signOutForgetsTheSession()
{
    ClientFixture f;
    signIn(f);
    // Before sign-out the token is in the preference file.
    QCOMPARE(storedText(f, "token"), QStringLiteral("tok-settings"));
    QSignalSpy popped(&f.navigator, &Navigator::popRequested);
    QSignalSpy signInAsked(&f.navigator, &Navigator::signInRequested);
    QSignalSpy pushed(&f.navigator, &Navigator::pushRequested);

    SettingsScreen screen;
    screen.signOut();

    // Sign-out confirms with a success toast and closes the page once.
    QCOMPARE(f.toast.kind(), Toast::Success);
    QCOMPARE(f.toast.text(), QStringLiteral("退出成功！"));
    QCOMPARE(popped.count(), 1);
    QVERIFY(!f.session->isSignedIn());
    QCOMPARE(f.session->userInfoJson(), QString());
    QCOMPARE(storedText(f, "token"), QString());
    QCOMPARE(storedText(f, "userInfo"), QString());
    QVERIFY(f.model.user().isEmpty());
    QVERIFY(f.model.works().isEmpty());
    QVERIFY(f.model.workFrames().isEmpty());
    QVERIFY(f.model.floatingTip().isEmpty());
    QVERIFY(f.model.liveSection().isEmpty());
    // Course videos are the one model part sign-out keeps.
    QCOMPARE(f.model.courseVideos(), (QVariantList{QVariantMap{{"id", 3}}}));
    // The next request still carries Authorization, but empty.
    QCOMPARE(nextAuthorization(f), QByteArray(""));
    QVERIFY(f.responder.requests().size() == 1); // the probe only: sign-out sends nothing

    // A guarded page now prompts for a sign-in instead of opening.
    f.navigator.openGuardedPage(QUrl(QStringLiteral("qrc:/Qirvo/Support/SettingsPage.qml")));
    QCOMPARE(signInAsked.count(), 1);
    QCOMPARE(pushed.count(), 0);

    // The next start is signed out.
    PreferenceStore restarted(f.preferences.filePath());
    // A store rebuilt from the same file finds neither token nor record.
    SessionStore next(
        &restarted, TokenVault(&restarted, TokenVault::Backend::PreferenceFileOnly), &f.api, &f.model);
    QVERIFY(!next.isSignedIn());
    QCOMPARE(next.userInfoJson(), QString());
}

void TestSettings::deletionSignsOutOnlyWhenTheServiceDeleted_data()
{
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<bool>("signedOut");
    QTest::addColumn<int>("toastKind");
    QTest::addColumn<QString>("toastText");
    // Only this row signs out: code 10000 as a number with HTTP success; the toast then shows its
    // own success text, not the server message.
    QTest::newRow("deleted") << ScriptedReply::json(R"({"code":10000,"message":"注销成功","data":null})")
                             << true << int(Toast::Success) << "注销成功！";
    // A number code other than 10000 shows the server message as a plain message and keeps the
    // session.
    QTest::newRow("refused") << ScriptedReply::json(R"({"code":50000,"message":"注销失败，请稍后再试"})")
                             << false << int(Toast::Message) << "注销失败，请稍后再试";
    QTest::newRow("session refused") << ScriptedReply::json(R"({"code":40001,"message":"请先登录"})") << false
                                     << int(Toast::Message) << "请先登录";
    // Code as text, an HTTP error, a dropped connection and an empty body keep the session and
    // show no toast.
    QTest::newRow("code as text") << ScriptedReply::json(R"({"code":"10000","message":"ok"})") << false
                                  << int(Toast::None) << "";
    // A failure of the exchange itself shows nothing: the account is simply still there.
    QTest::newRow("server error") << ScriptedReply::json(R"({"code":10000})", 500) << false
                                  << int(Toast::None) << "";
    QTest::newRow("connection dropped")
        << ScriptedReply::withMode(ScriptedReply::Mode::CloseWithoutReply) << false << int(Toast::None) << "";
    QTest::newRow("empty body") << ScriptedReply::text("", "application/json") << false << int(Toast::None)
                                << "";
}

void TestSettings::deletionSignsOutOnlyWhenTheServiceDeleted()
{
    QFETCH(ScriptedReply, reply);
    QFETCH(bool, signedOut);
    QFETCH(int, toastKind);
    QFETCH(QString, toastText);
    ClientFixture f;
    signIn(f);
    f.responder.enqueue(reply);
    QSignalSpy popped(&f.navigator, &Navigator::popRequested);

    SettingsScreen screen;
    screen.deleteAccount();
    // The loading indicator shows at once, before any answer.
    QCOMPARE(f.toast.kind(), Toast::Loading);
    QVERIFY(f.responder.waitForRequests(1));
    // Checks run only after the answer has been handled and the indicator cleared.
    waitForIdle();

    const RecordedRequest sent = f.requestsTo("/api/user/delete").constFirst();
    QCOMPARE(sent.method, QByteArray("POST"));
    // Deletion is a POST with an empty JSON object, carrying the current token.
    QCOMPARE(sent.body, QByteArray("{}"));
    QCOMPARE(sent.header("Authorization"), QByteArray("tok-settings"));
    QCOMPARE(int(f.toast.kind()), toastKind);
    QCOMPARE(f.toast.text(), toastText);
    QCOMPARE(popped.count(), 0); // the settings page stays open either way
    QCOMPARE(f.session->isSignedIn(), !signedOut);
    QCOMPARE(storedText(f, "token"), signedOut ? QString() : QStringLiteral("tok-settings"));
    QCOMPARE(storedText(f, "userInfo"), signedOut ? QString() : storedRecord);
    QCOMPARE(f.model.user().isEmpty(), signedOut);
    QCOMPARE(f.model.works().isEmpty(), signedOut);
    // Course videos stay at one entry in every row.
    QCOMPARE(f.model.courseVideos().size(), 1);
    // The next request's header shows whether the deletion cleared the token.
    QCOMPARE(nextAuthorization(f), signedOut ? QByteArray("") : QByteArray("tok-settings"));
}

void TestSettings::complaintChecks_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("contact");
    QTest::addColumn<QString>("refusal"); // "" when the complaint is sent
    // The complaint is checked before the contact, so with both empty the complaint refusal shows.
    QTest::newRow("both empty: the complaint first") << ""
                                                     << ""
                                                     << "请输入您的举报内容";
    QTest::newRow("no complaint") << ""
                                  << "wx_1"
                                  << "请输入您的举报内容";
    QTest::newRow("no contact") << "视频里有违规内容"
                                << ""
                                << "请输入您的联系方式";
    // Texts are not trimmed: spaces count as a complaint and both texts are sent exactly as typed.
    QTest::newRow("spaces count as a complaint") << "   "
                                                 << "13800000000"
                                                 << "";
    QTest::newRow("both filled, sent as typed") << " 第一行\n第二行 "
                                                << " wx_1 "
                                                << "";
}

void TestSettings::complaintChecks()
{
    QFETCH(QString, content);
    QFETCH(QString, contact);
    QFETCH(QString, refusal);
    ClientFixture f;
    signIn(f);
    ComplaintForm form;
    form.setContent(content);
    form.setContact(contact);
    form.submit();
    if (!refusal.isEmpty()) {
        // Refused before the indicator: a request would have shown it first.
        QCOMPARE(f.toast.kind(), Toast::Message);
        QCOMPARE(f.toast.text(), refusal);
        return;
    }
    QCOMPARE(f.toast.kind(), Toast::Loading);
    QVERIFY(f.responder.waitForRequests(1));
    const RecordedRequest sent = f.responder.requests().constFirst();
    QCOMPARE(sent.target, QByteArray("/api/feedback"));
    // The device field comes from AppInfo's deviceId, set in initTestCase.
    const QJsonObject expected{{"device", "device-7"}, {"content", content}, {"contact", contact}};
    QCOMPARE(QJsonDocument::fromJson(sent.body).object(), expected);
    // The keys in their order: device, content, contact.
    const QByteArray body = sent.body;
    QVERIFY(body.indexOf("\"device\"") < body.indexOf("\"content\""));
    QVERIFY(body.indexOf("\"content\"") < body.indexOf("\"contact\""));
    // The indicator must clear before the fixture goes away.
    waitForIdle();
}

void TestSettings::complaintReplies_data()
{
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("toastKind");
    QTest::addColumn<QString>("toastText");
    // Business codes show the server message; a server error and a dropped connection show fixed
    // error texts, unlike deletion, which stays silent on them.
    QTest::newRow("taken") << ScriptedReply::json(R"({"code":10000,"message":"举报成功"})") << true
                           << int(Toast::Success) << "举报成功";
    QTest::newRow("refused") << ScriptedReply::json(R"({"code":40000,"message":"举报内容不能超过2000个字"})")
                             << false << int(Toast::Message) << "举报内容不能超过2000个字";
    QTest::newRow("server error") << ScriptedReply::json(R"({"code":10000})", 502) << false
                                  << int(Toast::Error) << "response error";
    QTest::newRow("connection dropped") << ScriptedReply::withMode(ScriptedReply::Mode::CloseWithoutReply)
                                        << false << int(Toast::Error) << "No internet connection";
}

void TestSettings::complaintReplies()
{
    QFETCH(ScriptedReply, reply);
    QFETCH(bool, accepted);
    QFETCH(int, toastKind);
    QFETCH(QString, toastText);
    ClientFixture f;
    signIn(f);
    f.responder.enqueue(reply);
    ComplaintForm form;
    QSignalSpy closed(&form, &ComplaintForm::accepted);
    form.setContent(QStringLiteral("画面卡顿"));
    form.setContact(QStringLiteral("wx_2"));
    form.submit();
    form.submit(); // a second Enter while the first runs sends nothing
    QCOMPARE(f.toast.kind(), Toast::Loading);
    QVERIFY(f.responder.waitForRequests(1));
    waitForIdle();
    // The second submit added no request.
    QCOMPARE(f.responder.requests().size(), 1);
    // accepted fires only on success.
    QCOMPARE(closed.count(), accepted ? 1 : 0);
    QCOMPARE(int(f.toast.kind()), toastKind);
    QCOMPARE(f.toast.text(), toastText);
    // Whatever happened, the texts stay for another try.
    QCOMPARE(form.content(), QStringLiteral("画面卡顿"));
    QCOMPARE(form.contact(), QStringLiteral("wx_2"));
}

// Returns an empty pointer when the page fails to load or the window is never shown, so callers
// check the result before using page.
std::unique_ptr<QQuickWindow> TestSettings::showPage(
    QQmlEngine &engine, const QString &file, QQuickItem **page)
{
    auto window = std::make_unique<QQuickWindow>();
    window->resize(1200, 800);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Qirvo/Support/%1.qml").arg(file)));
    if (!component.isReady()) {
        qWarning() << component.errorString();
        // The window is freed here; page stays unset or points at nothing usable.
        return {};
    }
    *page = qobject_cast<QQuickItem *>(component.create());
    if (!*page) {
        qWarning() << component.errorString();
        return {};
    }
    (*page)->setParent(window.get());
    (*page)->setParentItem(window->contentItem());
    (*page)->setSize(QSizeF(1200, 800));
    window->show();
    // Keyboard events are only delivered once the window is exposed.
    if (!QTest::qWaitForWindowExposed(window.get()))
        return {};
    window->requestActivate();
    (*page)->forceActiveFocus();
    return window;
}

void TestSettings::settingsPageByKeyboard()
{
    ClientFixture f;
    signIn(f);
    QQmlEngine engine;
    // Lets the engine find the app's QML modules inside the resources.
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQuickItem *page = nullptr;
    const auto window = showPage(engine, QStringLiteral("SettingsPage"), &page);
    QVERIFY(window);

    QStringList names;
    for (QQuickItem *item : itemsNamed(page, QStringLiteral("settingRow")))
        names << item->property("label").toString();
    // The labels come in drawing order, matching the row table.
    QCOMPARE(names, (QStringList{"隐私政策", "服务条款", "联系我们", "注销账号", "投诉举报", "手机端下载"}));
    QCOMPARE(page->findChild<QQuickItem *>(QStringLiteral("versionLine"))->property("text").toString(),
        QStringLiteral("V") + AppInfo::instance()->appVersion + QLatin1Char(' '));

    // Tab walks the rows in order; Enter on "注销账号" asks first, Esc and "否" send nothing.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(window.get(), Qt::Key_Tab);
    QCOMPARE(window->activeFocusItem()->property("label").toString(), QStringLiteral("注销账号"));
    QTest::keyClick(window.get(), Qt::Key_Return);
    QQuickItem *no = nullptr;
    // The confirmation dialog focuses the "否" button first.
    QTRY_VERIFY((no = window->activeFocusItem()) && no->objectName() == QLatin1String("noButton"));
    // Esc closes the dialog, focus returns to the page, and the session is kept.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    QTRY_VERIFY(page->hasActiveFocus());
    QVERIFY(f.session->isSignedIn());

    QSignalSpy popped(&f.navigator, &Navigator::popRequested);
    // Focus is back on the page, so four Tabs reach the delete row again.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(window.get(), Qt::Key_Tab);
    QTest::keyClick(window.get(), Qt::Key_Return);
    QTRY_COMPARE(window->activeFocusItem()->objectName(), QStringLiteral("noButton"));
    QTest::keyClick(window.get(), Qt::Key_Return); // "否"
    QTRY_VERIFY(page->hasActiveFocus());
    QCOMPARE(popped.count(), 0);
    QVERIFY(f.responder.requests().isEmpty());

    // "是" deletes; the page stays.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(window.get(), Qt::Key_Tab);
    // Space activates the row the same way Return does.
    QTest::keyClick(window.get(), Qt::Key_Space);
    QTRY_COMPARE(window->activeFocusItem()->objectName(), QStringLiteral("noButton"));
    // Tab moves from "否" to "是".
    QTest::keyClick(window.get(), Qt::Key_Tab);
    QCOMPARE(window->activeFocusItem()->objectName(), QStringLiteral("yesButton"));
    QTest::keyClick(window.get(), Qt::Key_Return);
    QVERIFY(f.responder.waitForRequests(1));
    // The only request is the deletion.
    QCOMPARE(f.responder.requests().constFirst().target, QByteArray("/api/user/delete"));
    waitForIdle();
    QVERIFY(!f.session->isSignedIn());
    QCOMPARE(popped.count(), 0);

    // Esc closes the page.
    QTRY_VERIFY(page->hasActiveFocus());
    // With the dialog gone, Esc on the page asks the navigator to pop once.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    QCOMPARE(popped.count(), 1);
}

void TestSettings::complaintPageByKeyboard()
{
    ClientFixture f;
    signIn(f);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQuickItem *page = nullptr;
    const auto window = showPage(engine, QStringLiteral("ComplaintPage"), &page);
    QVERIFY(window);
    QSignalSpy popped(&f.navigator, &Navigator::popRequested);

    // The notice text must match exactly, line breaks included.
    QCOMPARE(page->findChild<QQuickItem *>(QStringLiteral("notice"))->property("text").toString(),
        QStringLiteral(
            "1.您可以通过提交表单发起投诉举报。\n"
            "2.系统收到信息后将由平台工作人员在2-5个工作日内处理，并对您的个人信息予以必要性的保密。\n"
            "3."
            "工作人员对涉及重要事件的如BUG漏洞上报到公司高层领导，必要的上报到有关部门如国家互联网应急中心。"
            "\n"
            "4.如有必要的，工作人员直接联系投诉举报的用户和被投诉举报者，解决问题。\n"
            "5.最终的处理结果将通过用户所留联系方式反馈给用户。"));

    // The complaint has the focus at once; Enter there is a new line, Tab goes on to the contact.
    QQuickItem *content = page->findChild<QQuickItem *>(QStringLiteral("contentField"));
    QQuickItem *contact = page->findChild<QQuickItem *>(QStringLiteral("contactField"));
    // The complaint field takes focus without a click.
    QTRY_VERIFY(content->hasActiveFocus());
    typeText(window.get(), "abc");
    // Return inside the complaint inserts a newline instead of submitting.
    QTest::keyClick(window.get(), Qt::Key_Return);
    typeText(window.get(), "de");
    QCOMPARE(content->property("text").toString(), QStringLiteral("abc\nde"));
    QTest::keyClick(window.get(), Qt::Key_Tab);
    QVERIFY(contact->hasActiveFocus());
    // Enter with no contact is refused, as a tap is.
    QTest::keyClick(window.get(), Qt::Key_Return);
    QCOMPARE(f.toast.text(), QStringLiteral("请输入您的联系方式"));
    typeText(window.get(), "wx9");
    QTest::keyClick(window.get(), Qt::Key_Tab);
    // Tab from the contact field reaches the submit button.
    QCOMPARE(window->activeFocusItem()->objectName(), QStringLiteral("submitButton"));
    QTest::keyClick(window.get(), Qt::Key_Return);
    QVERIFY(f.responder.waitForRequests(1));
    const QJsonObject body = QJsonDocument::fromJson(f.responder.requests().constFirst().body).object();
    QCOMPARE(body.value("content").toString(), QStringLiteral("abc\nde"));
    QCOMPARE(body.value("contact").toString(), QStringLiteral("wx9"));
    waitForIdle();
    // The text of the success toast.
    QCOMPARE(f.toast.text(), QStringLiteral("举报成功"));
    QCOMPARE(popped.count(), 1); // accepted: the page closes
}

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
