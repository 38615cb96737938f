/*
 * Loads each Qirvo.Account QML file into its own engine and window through the nested Shown
 * helper, then checks three things: that the page shows, that the sign-in panel gates sign-in
 * behind its agreement popup, and that popups close on Esc. Every test builds a ClientFixture
 * before its Shown, so the window and engine are torn down before the fixture. init calls
 * failOnQmlWarnings before each test function.
 */
#include "ClientFixture.h"
#include "QmlWarnings.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

// Links the statically built QML plugins into the test so the qrc:/Qirvo modules they carry can be
// imported and instantiated.
Q_IMPORT_QML_PLUGIN(Qirvo_AppPlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_AccountPlugin)

// The sign-in and phone binding screens build from their QML, shown and opened, without a
// warning: every picture they name is there and every binding holds.
class TestAccountPages : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs init before every test function and every data row, so each row starts with the
    // warning check armed.
    void init() { failOnQmlWarnings(); }
    void pagesShowWithoutWarnings_data();
    void pagesShowWithoutWarnings();
    void signInPanelAsksForTheAgreement();
    void popupsCloseOnEscape_data();
    void popupsCloseOnEscape();

private:
    // `file` of Qirvo.Account in a shown window; a popup or drawer is opened in it.
    struct Shown
    {
        // Members are destroyed in reverse order, so the created object is deleted first, while
        // its window and engine still exist.
        QQmlEngine engine;
        QQuickWindow window;
        std::unique_ptr<QObject> object;

        // Returns false if the component fails to create or the window never becomes exposed.
        // Creation is split into beginCreate and completeCreate so the initial properties apply
        // before bindings finish evaluating.
        bool load(const QString &file, const QVariantMap &properties = {})
        {
            engine.addImportPath(QStringLiteral("qrc:/"));
            window.resize(1200, 800);
            QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Qirvo/Account/%1.qml").arg(file)));
            // beginCreate returns nullptr on a load or parse error; the unique_ptr then owns
            // whatever was created.
            object.reset(component.beginCreate(engine.rootContext()));
            if (!object) {
                qWarning().noquote() << component.errorString();
                return false;
            }
            QVariantMap initial = properties;
            // A popup or drawer is not a QQuickItem, so it gets the window's content item as its
            // parent through an initial property, since it cannot be reparented as an item.
            if (!object->inherits("QQuickItem"))
                initial.insert(QStringLiteral("parent"), QVariant::fromValue(window.contentItem()));
            component.setInitialProperties(object.get(), initial);
            component.completeCreate();
            // Items are reparented after completion and sized to the window, 1200x800 from the
            // resize above.
            if (auto *item = qobject_cast<QQuickItem *>(object.get())) {
                item->setParentItem(window.contentItem());
                item->setSize(window.size());
            }
            window.show();
            if (!QTest::qWaitForWindowExposed(&window))
                return false;
            // A root popup is opened only after the window is exposed, so it has somewhere to
            // show.
            if (isPopup(object.get()))
                QMetaObject::invokeMethod(object.get(), "open");
            return true;
        }

        // Whether it shows: an item that is visible, a popup or drawer that has opened.
        bool showing(QObject *what) const
        {
            if (auto *item = qobject_cast<QQuickItem *>(what))
                return item->isVisible();
            // For a popup, "opened" turns true only once its enter transition has finished, which
            // is why callers poll with QTRY.
            return what->property("opened").toBool();
        }
        // Uses inherits, so Dialog and Drawer, which derive from QQuickPopup, also count.
        static bool isPopup(const QObject *what) { return what->inherits("QQuickPopup"); }
    };
};

void TestAccountPages::pagesShowWithoutWarnings_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QVariantMap>("properties");
    QTest::newRow("sign-in panel") << "SignInPanel" << QVariantMap();
    QTest::newRow("sign-in sheet") << "SignInSheet" << QVariantMap();
    QTest::newRow("phone binding dialog") << "PhoneBindingDialog" << QVariantMap();
    QTest::newRow("phone binding sheet") << "PhoneBindingSheet" << QVariantMap();
    // The last two rows pass initial properties, which load applies between beginCreate and
    // completeCreate.
    QTest::newRow("agreement prompt") << "AgreementPrompt" << QVariantMap{{"message", "请先阅读并同意"}};
    QTest::newRow("agreement text") << "AgreementText" << QVariantMap{{"strongTitles", true}};
    QTest::newRow("input box") << "InputBox" << QVariantMap();
}

void TestAccountPages::pagesShowWithoutWarnings()
{
    QFETCH(QString, file);
    QFETCH(QVariantMap, properties);
    ClientFixture fixture;
    Shown shown;
    QVERIFY(shown.load(file, properties));
    QTRY_VERIFY(shown.showing(shown.object.get()));
    // Deletes the page explicitly before dismissing any loading toast, so neither carries over
    // into the next row.
    shown.object.reset();
    Toast::instance()->dismissLoading();
}

void TestAccountPages::signInPanelAsksForTheAgreement()
{
    ClientFixture fixture;
    Shown shown;
    QVERIFY(shown.load(QStringLiteral("SignInPanel")));
    // The panel's controller is read back as a QObject, and the signal and slot below are reached
    // by name.
    auto *controller = shown.object->property("controller").value<QObject *>();
    QVERIFY(controller);
    QSignalSpy prompt(controller, SIGNAL(agreementRequired()));
    QObject *agreement = nullptr;
    // The agreement popup is picked out as a popup that has a "message" property; if several
    // match, the last one found wins.
    for (QObject *child : shown.object->findChildren<QObject *>()) {
        if (Shown::isPopup(child) && child->property("message").isValid())
            agreement = child;
    }
    QVERIFY(agreement);
    QVERIFY(!shown.showing(agreement));
    // Without the agreement ticked, the panel opens its prompt and sends nothing.
    QMetaObject::invokeMethod(controller, "signInWithWechat");
    // invokeMethod on the same thread calls directly, so the signal has already been counted when
    // this check runs.
    QCOMPARE(prompt.count(), 1);
    QTRY_VERIFY(shown.showing(agreement));
    // Both counters stay at zero, so the refusal happens before any request is built.
    QCOMPARE(fixture.underWay(), 0);
    QVERIFY(fixture.responder.requests().isEmpty());
}

void TestAccountPages::popupsCloseOnEscape_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("sign-in sheet") << "SignInSheet";
    QTest::newRow("phone binding sheet") << "PhoneBindingSheet";
    QTest::newRow("agreement prompt") << "AgreementPrompt";
    QTest::newRow("sign-in panel's QR code and agreement prompt") << "SignInPanel";
}

void TestAccountPages::popupsCloseOnEscape()
{
    QFETCH(QString, file);
    ClientFixture fixture;
    Shown shown;
    QVERIFY(shown.load(file));
    // The file itself when it is a popup (closing a sheet unloads what it holds), else every
    // popup in it that Esc is meant to close.
    QList<QObject *> popups;
    constexpr int closeOnEscape = 0x10; // Popup.CloseOnEscape
    if (Shown::isPopup(shown.object.get())) {
        popups << shown.object.get();
    } else {
        for (QObject *child : shown.object->findChildren<QObject *>()) {
            // closePolicy is a flag set, so the Esc bit is tested with a mask; popups without it
            // are skipped.
            if (Shown::isPopup(child) && (child->property("closePolicy").toInt() & closeOnEscape))
                popups << child;
        }
    }
    // The row fails if it finds nothing to test.
    QVERIFY(!popups.isEmpty());
    for (QObject *popup : std::as_const(popups)) {
        QMetaObject::invokeMethod(popup, "open");
        QTRY_VERIFY(shown.showing(popup));
        // The key goes to the window, which hands it to the topmost open popup.
        QTest::keyClick(&shown.window, Qt::Key_Escape);
        // On failure, the message names the popup's class.
        QTRY_VERIFY2(!popup->property("visible").toBool(), popup->metaObject()->className());
    }
    shown.object.reset();
    Toast::instance()->dismissLoading();
}

QTEST_MAIN(TestAccountPages)
#include "tst_accountpages.moc"
