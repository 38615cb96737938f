// Resident memory of the creation tab with every section filled and every cover shown (three
// template categories, 12 tutorials, 4 live cards, the floating tip; covers from the disk
// cache) against a bare Qt Quick window of the same size. Each runs in a process of its own,
// started by this one; the figure is VmRSS one second after the window has drawn its pictures
// (the tab scrolled to its end, so that the live cards are on screen too).
//
//     bench_homememory [--runs 3]        (QT_QPA_PLATFORM chooses the platform as usual)

#include "ApiPaths.h"
#include "AppModel.h"
#include "CachedPicture.h"
#include "CoverCache.h"
#include "CreationSelection.h"
#include "WindowProcess.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QImage>
#include <QMap>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(Qirvo_AppPlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_MediaPlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_CreatePlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_WorksPlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_HomePlugin)

namespace {

using WindowProcess::median;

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

QString url(const QString &name)
{
    // Never fetched: the pictures are in the cache already.
    return QStringLiteral("http://127.0.0.1:9/media/") + name + QStringLiteral(".png");
}

// A cover as the service paints one: a gradient with a few shapes, at the size it sends.
void placeCover(CoverCache &cache, const QString &name, QSize size, int hue)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor::fromHsv(hue % 360, 160, 230));
    gradient.setColorAt(1, QColor::fromHsv((hue + 60) % 360, 200, 160));
    painter.fillRect(image.rect(), gradient);
    painter.setBrush(QColor(255, 255, 255, 90));
    painter.drawEllipse(QPoint(size.width() / 3, size.height() / 2), size.height() / 3, size.height() / 3);
    painter.end();
    image.save(cache.filePathOf(url(name)), "PNG");
}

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
        live << QVariantMap{{"id", i}, {"thumb", url(QStringLiteral("live%1").arg(i))},
            {"is_show", i == 0 ? 1 : 0}, {"type", 1}, {"start_time", QStringLiteral("12月20日 19:30")}};
    }
    model->setLiveSection({{"title", QStringLiteral("直播课堂")}, {"content", live}});

    placeCover(cache, QStringLiteral("tip"), QSize(124, 150), 250);
    model->setFloatingTip({{"is_show", 1}, {"thumb", url(QStringLiteral("tip"))}});
}

// The visual tree below `root` (delegates of lists are not QObject children of their list).
QList<QQuickItem *> allItems(QQuickItem *root)
{
    QList<QQuickItem *> items{root};
    for (qsizetype i = 0; i < items.size(); ++i)
        items += items[i]->childItems();
    return items;
}

// The section a picture belongs to, by the object names the page gives its sections.
QString sectionOf(const QQuickItem *item)
{
    for (const QQuickItem *p = item; p; p = p->parentItem()) {
        const QString name = p->objectName();
        if (name == QLatin1String("templateBlock") || name == QLatin1String("tutorialCards")
            || name == QLatin1String("liveCards") || name == QLatin1String("floatingTip"))
            return name;
    }
    return {};
}

// Shows the creation tab scrolled to its end (the live cards in view; everything above stays
// loaded) until every section has drawn its pictures, then says so on standard error.
int runHome()
{
    QTemporaryDir covers;
    // The tab asks the service when it opens; here nobody answers and the sections keep what
    // the benchmark put in.
    ApiPaths::instance().setHosts(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("http://127.0.0.1:9"));
    CachedPicture::useFolder(covers.path());
    fillModel(*CachedPicture::cache());
    new CreationSelection(qApp); // registers itself as the process-wide selection
    QQuickStyle::setStyle(QStringLiteral("Material")); // as the client does

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData(homeWindow, QUrl(QStringLiteral("qrc:/bench/Window.qml")));
    std::unique_ptr<QObject> root(component.create());
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    if (!window) {
        std::fprintf(stderr, "bench_homememory: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    QTimer poll;
    QString shown;
    // Ready once a frame with every picture in it is out.
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        if (shown.isEmpty() || poll.isActive())
            return;
        std::fprintf(stderr, "ready: %s\n", qPrintable(shown));
        shown.clear();
    });
    QObject::connect(&poll, &QTimer::timeout, window, [&] {
        if (auto *list = window->contentItem()->findChild<QQuickItem *>(QStringLiteral("homeList"))) {
            const qreal end = list->property("contentHeight").toReal() - list->height();
            if (end > 0)
                list->setProperty("contentY", end);
        }
        QMap<QString, int> ready;
        int loading = 0;
        for (QQuickItem *item : allItems(window->contentItem())) {
            if (!item->inherits("QQuickImage") || !item->isVisible()
                || !item->property("source").toString().startsWith(QLatin1String("file:")))
                continue;
            if (item->property("status").toInt() == 1) // Image.Ready
                ++ready[sectionOf(item)];
            else
                ++loading;
        }
        const QStringList sections{QStringLiteral("templateBlock"), QStringLiteral("tutorialCards"),
            QStringLiteral("liveCards"), QStringLiteral("floatingTip")};
        if (loading > 0 || std::any_of(sections.begin(), sections.end(), [&](const QString &s) {
                return ready.value(s) == 0;
            }))
            return;
        poll.stop();
        shown = QStringLiteral("pictures drawn: templates %1, tutorials %2, live %3, tip %4")
                    .arg(ready.value(sections[0]))
                    .arg(ready.value(sections[1]))
                    .arg(ready.value(sections[2]))
                    .arg(ready.value(sections[3]));
        window->update();
    });
    poll.start(100);
    return QGuiApplication::exec();
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({"bare", "Be the bare window (started by the benchmark itself)."});
    parser.addOption({"home", "Be the creation tab (started by the benchmark itself)."});
    parser.addOption({"runs", "Runs of each.", "n", "3"});
    parser.process(app);
    if (parser.isSet("bare"))
        return WindowProcess::runBare();
    if (parser.isSet("home"))
        return runHome();

    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString self = QCoreApplication::applicationFilePath();
    QList<double> home, bare;
    for (int i = 0; i < qBound(1, parser.value("runs").toInt(), 20); ++i) {
        const auto b = WindowProcess::measure(self, {QStringLiteral("--bare")},
            WindowProcess::frameLogging(environment), WindowProcess::frameRendered);
        const auto h = WindowProcess::measure(self, {QStringLiteral("--home")}, environment,
            [](const QByteArray &log) { return log.contains("ready: "); });
        if (b.readyMs < 0 || h.readyMs < 0)
            return 1;
        std::fprintf(stderr, "bare window %.1f MB, creation tab %.1f MB\n", b.residentMb, h.residentMb);
        bare << b.residentMb;
        home << h.residentMb;
    }
    std::printf(
        "resident memory, creation tab filled with covers / bare window: ratio %.2f (%.0f MB / %.0f MB, "
        "target <= 1.5)\n",
        median(home) / median(bare), median(home), median(bare));
    return 0;
}
