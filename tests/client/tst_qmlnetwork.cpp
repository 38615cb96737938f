#include "QmlNetwork.h"
#include "ScriptedResponder.h"
#include "TestPictures.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using Mode = ScriptedReply::Mode;

namespace {
// Image.status as QML reports it.
enum ImageStatus { Null, Ready, Loading, Error };
} // namespace

// Pictures that QML loads by address go through the engine's network access, which must keep
// the client's rule: each request is one exchange, never sent again.
class TestQmlNetwork : public QObject
{
    Q_OBJECT

private slots:
    void aDroppedPictureIsNotFetchedAgain();
    void aRedirectIsAnExchangeOfItsOwn();

private:
    // An Image of `url` in an engine with the client's network access; null when it could not
    // be made.
    std::unique_ptr<QObject> image(QQmlEngine &engine, const QUrl &url);
    QmlNetworkFactory m_factory;
};

std::unique_ptr<QObject> TestQmlNetwork::image(QQmlEngine &engine, const QUrl &url)
{
    engine.setNetworkAccessManagerFactory(&m_factory);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nImage { asynchronous: true; cache: false }", QUrl());
    std::unique_ptr<QObject> picture(component.createWithInitialProperties({{"source", url}}));
    if (!picture)
        qWarning() << component.errorString();
    return picture;
}

void TestQmlNetwork::aDroppedPictureIsNotFetchedAgain()
{
    ScriptedResponder responder;
    // Only the first connection drops; a second attempt would get the picture.
    responder.enqueue(ScriptedReply::withMode(Mode::CloseWithoutReply));
    responder.enqueue(ScriptedReply::text(pngBytes(8, 8, Qt::red), "image/png"));
    QQmlEngine engine;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("QML Image: ")));
    const auto picture = image(engine, responder.url(QStringLiteral("/cover.png")));
    QVERIFY(picture);

    QTRY_COMPARE(picture->property("status").toInt(), int(Error));
    QCOMPARE(responder.requests().size(), 1);
    QCOMPARE(responder.requests().constFirst().method, QByteArray("GET"));
}

void TestQmlNetwork::aRedirectIsAnExchangeOfItsOwn()
{
    ScriptedResponder responder;
    responder.setHandler([](const RecordedRequest &request) {
        if (request.target == "/moved.png")
            return ScriptedReply::redirect("/cover.png");
        return ScriptedReply::text(pngBytes(8, 8, Qt::red), "image/png");
    });
    QQmlEngine engine;
    const auto picture = image(engine, responder.url(QStringLiteral("/moved.png")));
    QVERIFY(picture);

    QTRY_COMPARE(picture->property("status").toInt(), int(Ready));
    QCOMPARE(picture->property("sourceSize").toSize(), QSize(8, 8));
    QCOMPARE(responder.requests().size(), 2);
    QCOMPARE(responder.requests().at(0).target, QByteArray("/moved.png"));
    QCOMPARE(responder.requests().at(1).target, QByteArray("/cover.png"));
    QCOMPARE(responder.requests().at(1).method, QByteArray("GET"));
}

QTEST_MAIN(TestQmlNetwork)
#include "tst_qmlnetwork.moc"
