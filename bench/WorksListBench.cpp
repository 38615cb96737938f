// Scrolling the works list: 300 works (covers from the disk cache) scrolled from top to bottom
// a step per frame, against a bare ListView of 300 plain rows of the same size. Prints the
// frame times (median, p95) of each and the ratio of the p95s.
#include "AppModel.h"
#include "CoverCache.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <memory>

// main writes a cover image for each of the 300 works into a temporary folder at the path
// CoverCache gives for its URL, hands the works to AppModel, then builds two windows from inline
// QML and passes each to scroll(). scroll() drives frames one at a time: it moves the list's
// contentY, asks for an update and pumps events until frameSwapped fires, timing each step. main
// alternates the two lists over two rounds and keeps, for each, the run with the lower p95.
Q_IMPORT_QML_PLUGIN(Qirvo_AppPlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_MediaPlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_CreatePlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_WorksPlugin)

namespace {

constexpr int rows = 300;
constexpr qreal step = 24;

// A count of 0 means the run never got a window or a list; main exits with 1 on it.
struct Frames
{
    double median = 0;
    double p95 = 0;
    int count = 0;
};

Frames scroll(QQmlEngine &engine, const QByteArray &qml)
{
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/bench/List.qml")));
    std::unique_ptr<QObject> root(component.create());
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    if (!window) {
        std::fprintf(stderr, "bench_workslist: %s\n", qPrintable(component.errorString()));
        return {};
    }
    window->show();
    QObject *list = window->findChild<QObject *>(QStringLiteral("worksList"));
    if (!list)
        return {};
    QElapsedTimer clock;
    qint64 last = 0;
    bool swapped = false;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { swapped = true; });
    // Each call clears the flag, schedules a frame and pumps events until the swap is seen; a
    // frame that never swaps gives up after 2 s and is still timed.
    auto nextFrame = [&] {
        swapped = false;
        window->update();
        QElapsedTimer guard;
        guard.start();
        while (!swapped && guard.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    // Settle: first frames build the scene and decode the first covers.
    for (int i = 0; i < 20; ++i)
        nextFrame();

    QList<double> times;
    // contentY is measured from originY, which need not be 0, so y runs from 0 to end and is added
    // to origin.
    const qreal end = list->property("contentHeight").toReal() - list->property("height").toReal();
    const qreal origin = list->property("originY").toReal();
    clock.start();
    // For the bare list: contentHeight 300 × 103 + 299 × 8 = 33292, height 800 − 32 = 768, so end
    // = 32524 and y steps 0, 24, … 32520: 1356 frames.
    for (qreal y = 0; y <= end; y += step) {
        last = clock.nsecsElapsed();
        list->setProperty("contentY", origin + y);
        nextFrame();
        // The time covers setting contentY, which creates delegates and loads covers, as well as
        // the frame itself.
        times << (clock.nsecsElapsed() - last) / 1e6;
    }
    std::sort(times.begin(), times.end());
    Frames frames;
    frames.count = static_cast<int>(times.size());
    if (!times.isEmpty()) {
        frames.median = times.at(times.size() / 2);
        // With 1356 times, the p95 index is 1288 (1356 × 0.95 = 1288.2) and the median index is
        // 678; the min keeps a short list in range.
        frames.p95 = times.at(std::min<qsizetype>(times.size() - 1, qsizetype(times.size() * 0.95)));
    }
    return frames;
}

} // namespace

int main(int argc, char *argv[])
{
    // Set before the application object and any window, so the single-threaded basic loop renders
    // and swaps on the thread that pumps events in nextFrame.
    qputenv("QSG_RENDER_LOOP", "basic");
    QGuiApplication app(argc, argv);
    QTemporaryDir covers;

    // 300 works of every state, each with a cover already in the disk cache.
    CoverCache cache(covers.path());
    QDir().mkpath(covers.path());
    QVariantList works;
    for (int i = 0; i < rows; ++i) {
        const QString url = QStringLiteral("http://127.0.0.1:9/media/cover/%1.png").arg(i);
        QImage cover(320, 180, QImage::Format_RGB32);
        cover.fill(QColor::fromHsv((i * 37) % 360, 120, 200));
        cover.save(cache.filePathOf(url), "PNG");
        // Status cycles 0 to 3, only status-2 rows (i % 4 == 2) carry a cover URL, giving 75
        // covered rows, and every third row (i % 3 == 0) has an empty description.
        works << QVariantMap{{"work_id", double(i + 1)}, {"status", double(i % 4)},
            {"wait_work_num", double(i % 7)},
            {"description",
                i % 3 ? QStringLiteral("第%1个作品的描述，讲一个关于海港清晨的故事。").arg(i) : QString()},
            {"first_text",
                QStringLiteral("清晨的港口雾气很浓，渔船慢慢驶出海湾，太阳升起时海面闪着金色的光。")},
            {"video_cover_url", i % 4 == 2 ? url : QString()},
            {"created_at", QStringLiteral("2026-12-%1 10:00:00").arg(1 + i % 28, 2, 10, QLatin1Char('0'))}};
    }
    // Set before the QML is created, so the section finds all 300 works when it loads.
    AppModel::instance()->setWorks(works);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    // fetchOnOpen: false keeps the section on the works set above; coverFolder points it at the
    // temporary folder of covers.
    const QByteArray worksList
        = "import QtQuick\nimport Qirvo.Works\n"
          "Window { width: 1200; height: 800; color: '#252525'\n"
          "  WorksListSection { anchors.fill: parent; fetchOnOpen: false; coverFolder: '"
        + covers.path().toUtf8() + "' } }\n";
    const QByteArray bare
        = "import QtQuick\n"
          "Window { width: 1200; height: 800; color: '#252525'\n"
          "  ListView { objectName: 'worksList'; anchors.fill: parent; anchors.topMargin: 32\n"
          "    anchors.leftMargin: 20; anchors.rightMargin: 20; spacing: 8; model: 300\n"
          "    delegate: Rectangle { width: ListView.view.width; height: 103; color: '#424242' }\n"
          "  } }\n";
    // Alternate, twice each, and keep the better run of each: the machine is shared.
    Frames best[2];
    // The order is works, bare, works, bare, so both lists see the same spread of machine load.
    for (int round = 0; round < 2; ++round) {
        for (int which = 0; which < 2; ++which) {
            const Frames frames = scroll(engine, which == 0 ? worksList : bare);
            if (frames.count == 0)
                return 1;
            if (best[which].count == 0 || frames.p95 < best[which].p95)
                best[which] = frames;
        }
    }
    std::printf(
        "works list: %d frames, median %.2f ms, p95 %.2f ms\n", best[0].count, best[0].median, best[0].p95);
    std::printf(
        "bare list:  %d frames, median %.2f ms, p95 %.2f ms\n", best[1].count, best[1].median, best[1].p95);
    std::printf("p95 ratio %.2f (target <= 1.5)\n", best[0].p95 / best[1].p95);
    return 0;
}
