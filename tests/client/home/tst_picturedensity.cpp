#include "CachedPicture.h"
#include "ClientFixture.h"
#include "QmlWarnings.h"
#include "TestPictures.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(Qirvo_AppPlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_HomePlugin)

// On a screen of twice the density, a network picture is decoded at the pixels its box covers
// there, not at twice that again: Qt Quick already scales a set sourceSize to the screen.
class TestPictureDensity : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnQmlWarnings(); }
    void coverDecodesAtTheScreensDensity();

private:
    QTemporaryDir m_temp;
};

void TestPictureDensity::coverDecodesAtTheScreensDensity()
{
    QCOMPARE(qGuiApp->devicePixelRatio(), 2.0);
    ClientFixture fixture;
    CachedPicture::useFolder(m_temp.filePath(QStringLiteral("covers")));
    // Larger than any box below, as a server's covers are.
    const QByteArray png = pngBytes(800, 400, Qt::darkCyan);
    fixture.responder.setHandler(
        [png](const RecordedRequest &) { return ScriptedReply::text(png, "image/png"); });

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Qirvo/Home/CoverImage.qml")));
    QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    std::unique_ptr<QObject> cover(component.createWithInitialProperties(
        {{"width", 150}, {"height", 100}, {"url", fixture.responder.url("/media/cover.png").toString()}}));
    QVERIFY(cover);
    auto *picture = cover->findChild<QQuickItem *>(QStringLiteral("coverPicture"));
    QVERIFY(picture);
    QTRY_COMPARE(picture->property("status").toInt(), 1); // Image.Ready
    // The box is 300 x 200 device pixels; cropped to cover it with its 2:1 kept, the picture is
    // decoded at 400 x 200, which is 200 x 100 in the item's units.
    QCOMPARE(picture->implicitWidth(), 200.0);
    QCOMPARE(picture->implicitHeight(), 100.0);
}

int main(int argc, char *argv[])
{
    // Before the application object: every screen is of twice the density.
    qputenv("QT_SCALE_FACTOR", "2");
    QGuiApplication app(argc, argv);
    TestPictureDensity test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_picturedensity.moc"
