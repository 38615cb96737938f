// Resident memory of the creation tab with every section filled and every cover shown (three
// template categories, 12 tutorials, 4 live cards, the floating tip; covers from the disk
// cache) against a bare Qt Quick window of the same size. Each runs in a process of its own,
// started by this one; the figure is VmRSS one second after the window has drawn its pictures.
//
//     bench_homememory [--runs 3]        (QT_QPA_PLATFORM chooses the platform as usual)

#include "ApiPaths.h"
#include "AppModel.h"
#include "CachedPicture.h"
#include "CoverCache.h"
#include "CreationSelection.h"
#include "ProcessMemory.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <memory>

// These pull the statically linked Qirvo QML modules into the binary. The homeWindow text imports
// Qirvo.Home, which only resolves through them; without them component.create() returns null and
// runWindow exits with 1.
Q_IMPORT_QML_PLUGIN(Qirvo_AppPlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_MediaPlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_CreatePlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_WorksPlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_HomePlugin)

namespace {

// Baseline window with the same 1200×800 size and background as homeWindow and a single Text, so
// the ratio reflects the tab's content rather than the window itself.
const char bareWindow[] = R"(
import QtQuick
Window {
    width: 1200
    height: 800
    visible: true
    color: "#252525"
    Text { anchors.centerIn: parent; text: "Qirvo 文章生成视频"; font.pixelSize: 16; color: "white" }
}
)";

// Same window as bareWindow with HomePage in place of the Text. The 55 px bottom margin leaves the
// strip where the program's own bottom bar sits.
const char homeWindow[] = R"(
import QtQuick
import Qirvo.Home
Window {
    width: 1200
    height: 800
    visible: true
    color: "#252525"
    HomePage { anchors.fill: parent; anchors.bottomMargin: 55 }
}
)";

// This string is both the cache key and the source the model hands to QML. placeCover writes the
// file under cache.filePathOf(url(name)), and fillModel stores the same url(name), so the two
// calls must build identical strings.
QString url(const QString &name)
{
    // Never fetched: the pictures are in the cache already.
    return QStringLiteral("http://127.0.0.1:9/media/") + name + QStringLiteral(".png");
}

// A cover as the service paints one: a gradient with a few shapes, at the size it sends.
void placeCover(CoverCache &cache, const QString &name, QSize size, int hue)
{
    // Each cover is decoded in memory once shown, so its size matters. For example, a 640×360
    // RGB32 tutorial cover takes 640·360·4 = 921,600 bytes.
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    // Hues wrap modulo 360. For tutorial 11 the hue is 11·29 = 319, so the second stop uses
    // (319+60)%360 = 19.
    gradient.setColorAt(0, QColor::fromHsv(hue % 360, 160, 230));
    gradient.setColorAt(1, QColor::fromHsv((hue + 60) % 360, 200, 160));
    painter.fillRect(image.rect(), gradient);
    painter.setBrush(QColor(255, 255, 255, 90));
    painter.drawEllipse(QPoint(size.width() / 3, size.height() / 2), size.height() / 3, size.height() / 3);
    painter.end();
    // The PNG lands where the cache will look for this url, so the tab reads it from disk instead
    // of the network.
    image.save(cache.filePathOf(url(name)), "PNG");
}

// Fills every section the tab shows: 12 tutorials at 640×360, 3 categories of 3 template icons at
// 90×90, 4 live cards at 1024×216 and one 124×150 tip. That places 26 pictures in total.
void fillModel(CoverCache &cache)
{
    AppModel *model = AppModel::instance();
    QVariantList videos;
    for (int i = 0; i < 12; ++i) {
        placeCover(cache, QStringLiteral("course%1").arg(i), QSize(640, 360), i * 29);
        videos << QVariantMap{{"title", QStringLiteral("教程 %1").arg(i + 1)},
            {"video_cover_url", url(QStringLiteral("course%1").arg(i))},
            {"video_url", QStringLiteral("http://127.0.0.1:9/media/course.mp4")},
            {"description", QStringLiteral("从粘贴文章到提交作品")}, {"video_duration", 75 + i}};
    }
    model->setCourseVideos(videos);

    QVariantList categories;
    for (int c = 0; c < 3; ++c) {
        QVariantList layouts;
        for (int t = 0; t < 3; ++t) {
            const QString icon = QStringLiteral("icon%1%2").arg(c).arg(t);
            placeCover(cache, icon, QSize(90, 90), c * 90 + t * 30);
            // The layout_id c·10+t gives 0–2, 10–12 and 20–22, nine distinct ids.
            layouts << QVariantMap{{"layout_id", c * 10 + t},
                {"layout_title", QStringLiteral("模板 %1").arg(t)},
                {"layout_description", QStringLiteral("输入主题，生成一段文章")}, {"layout_icon", url(icon)}};
        }
        categories << QVariantMap{{"category_name", QStringLiteral("分类 %1").arg(c)}, {"layout", layouts}};
    }
    model->setTemplateCatalogue(categories);

    QVariantList live;
    for (int i = 0; i < 4; ++i) {
        placeCover(cache, QStringLiteral("live%1").arg(i), QSize(1024, 216), i * 71);
        // Only the first live card gets is_show 1; the other three get 0.
        live << QVariantMap{{"id", i}, {"thumb", url(QStringLiteral("live%1").arg(i))},
            {"is_show", i == 0 ? 1 : 0}, {"type", 1}, {"start_time", QStringLiteral("12月20日 19:30")}};
    }
    model->setLiveSection({{"title", QStringLiteral("直播课堂")}, {"content", live}});

    placeCover(cache, QStringLiteral("tip"), QSize(124, 150), 250);
    model->setFloatingTip({{"is_show", 1}, {"thumb", url(QStringLiteral("tip"))}});
}

// Shows the window until every picture with a source is drawn, then says so on stdout.
int runWindow(const char *qml, bool home)
{
    // The cache folder lives until runWindow returns, which is after exec(), so the covers stay on
    // disk for the whole life of the window.
    QTemporaryDir covers;
    if (home) {
        // The tab asks the service when it opens; here nobody answers and the sections keep
        // what the benchmark put in.
        ApiPaths::instance().setHosts(
            QStringLiteral("http://127.0.0.1:9"), QStringLiteral("http://127.0.0.1:9"));
        QDir().mkpath(covers.path());
        CachedPicture::useFolder(covers.path());
        fillModel(*CachedPicture::cache());
        new CreationSelection(qApp); // registers itself as the process-wide selection
    }
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/bench/Window.qml")));
    // The unique_ptr owns the root window and deletes it only when runWindow returns.
    std::unique_ptr<QObject> root(component.create());
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    if (!window) {
        std::fprintf(stderr, "bench_homememory: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    QTimer poll;
    int frames = 0;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { ++frames; });
    QObject::connect(&poll, &QTimer::timeout, window, [&] {
        int loading = 0;
        int shown = 0;
        // Every 100 ms the whole item tree is walked. Only visible Image items whose source has
        // the file: scheme count as shown pictures.
        for (QQuickItem *item : window->contentItem()->findChildren<QQuickItem *>()) {
            if (!item->inherits("QQuickImage") || !item->isVisible())
                continue;
            const QString source = item->property("source").toString();
            if (source.startsWith(QLatin1String("file:"))) {
                ++shown;
                // This compares against 1, the value of Image.Ready in QML's status enum.
                if (item->property("status").toInt() != 1) // Image.Ready
                    ++loading;
            }
        }
        // The bare window is ready after more than two swapped frames. The home window
        // additionally needs at least one shown picture and none still loading.
        if (frames > 2 && (!home || (shown > 0 && loading == 0))) {
            poll.stop();
            window->update();
            // measure() scans the child's stdout for "ready". The flush is needed because stdout
            // to a pipe is block-buffered, so the line could otherwise sit unread until exit.
            std::printf("ready %d pictures\n", shown);
            std::fflush(stdout);
        }
    });
    poll.start(100);
    return QGuiApplication::exec();
}

// Runs this same executable with --bare or --home and reads its stdout until "ready" appears, 60 s
// pass, or the child exits. It returns VmRSS in MB, or 0 when the child never got ready.
double measure(const QString &mode)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(), {mode});
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    while (!out.contains("ready") && clock.elapsed() < 60000 && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(50);
        out += process.readAllStandardOutput();
    }
    double mb = 0;
    if (out.contains("ready")) {
        QElapsedTimer settle;
        settle.start();
        // waitForReadyRead(50) serves only as a 50 ms wait here; twenty of them give the
        // one-second settle before sampling.
        while (settle.elapsed() < 1000)
            process.waitForReadyRead(50);
        mb = processMegabytes(process.processId(), QStringLiteral("VmRSS"));
        std::fprintf(stderr, "%s: %s, %.1f MB\n", qPrintable(mode), out.trimmed().constData(), mb);
    } else {
        std::fprintf(stderr, "%s never got ready\n", qPrintable(mode));
    }
    // The child runs exec() until told to stop. It gets 5 s after terminate() before kill().
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    return mb;
}

// For an even count this takes the upper middle value. For example, {1,2,3,4} gives index 2, which
// is 3; an empty list gives 0.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({"bare", "Be the bare window (started by the benchmark itself)."});
    parser.addOption({"home", "Be the creation tab (started by the benchmark itself)."});
    // The default is 3 runs. A non-numeric value converts to 0, so no runs happen, both medians
    // are 0 and main returns 1.
    parser.addOption({"runs", "Runs of each.", "n", "3"});
    parser.process(app);
    if (parser.isSet("bare"))
        return runWindow(bareWindow, false);
    if (parser.isSet("home"))
        return runWindow(homeWindow, true);

    QList<double> home, bare;
    // Each run measures bare and then home, each in a fresh process, so neither child inherits the
    // other's memory.
    for (int i = 0; i < parser.value("runs").toInt(); ++i) {
        bare << measure(QStringLiteral("--bare"));
        home << measure(QStringLiteral("--home"));
    }
    // A child that never got ready adds a 0. A median at or below zero gives exit code 1 with
    // nothing printed on stdout.
    if (median(bare) <= 0 || median(home) <= 0)
        return 1;
    std::printf(
        "resident memory, creation tab filled with covers / bare window: ratio %.2f (%.0f MB / %.0f MB, "
        "target <= 1.5)\n",
        median(home) / median(bare), median(home), median(bare));
    return 0;
}
