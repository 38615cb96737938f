// Paints a story's shots in every style, as the production line would (each shot's scene
// carried on from the one before), and saves one contact sheet per style: for looking at what
// the painter makes of a text.
//
//     qirvo-story-preview OUTPUT_DIR [--repaired] [TEXT ...]
//
// Without texts it paints an eight-shot story: a fishing village at dawn, a boat, birds, rain
// that stops, a room at night.

#include "Painter.h"
#include "Scene.h"
#include "SeedCatalogue.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>

#include <cstdio>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: qirvo-story-preview OUTPUT_DIR [--repaired] [TEXT ...]\n");
        return 2;
    }
    const QDir out(args.takeFirst());
    QDir().mkpath(out.path());
    const bool repaired = args.removeAll(QStringLiteral("--repaired")) > 0;
    QStringList texts = args;
    if (texts.isEmpty())
        texts = {QStringLiteral("清晨，海边的小渔村还笼罩在薄雾里。"),
            QStringLiteral("老渔夫推着小船下了海，船帆被风吹得鼓鼓的。"),
            QStringLiteral("一群海鸥跟在船后面，在天空中飞来飞去。"),
            QStringLiteral("中午忽然下起了大雨，海浪拍打着岸边。"),
            QStringLiteral("没过多久，雨停了，天边挂起了一道彩虹。"),
            QStringLiteral("傍晚，小船沿着河慢慢回到了村口。"),
            QStringLiteral("夜里，他坐在屋里的窗前，桌上的灯亮着。"),
            QStringLiteral("月亮升起来了，村子安静地睡着了。")};
    const SeedCatalogue catalogue;
    const QSize shot(640, 360);
    for (qint64 id = 1;; ++id) {
        const auto style = catalogue.style(id);
        if (!style)
            break;
        const int columns = 2;
        const int rows = int((texts.size() + columns - 1) / columns);
        QImage sheet(shot.width() * columns, shot.height() * rows, QImage::Format_RGB32);
        sheet.fill(Qt::black);
        QPainter p(&sheet);
        std::optional<Scene> story;
        for (qsizetype i = 0; i < texts.size(); ++i) {
            story = Scene::read(texts.at(i), story ? &*story : nullptr);
            std::printf("%s %lld: %s\n", qPrintable(style->value(QStringLiteral("style_name")).toString()),
                static_cast<long long>(i + 1), qPrintable(story->names().join(QLatin1Char(' '))));
            const QImage picture = Painter::paint(*style, shot, *story, quint32(1000 + i), repaired);
            p.drawImage(QPoint(int(i % columns) * shot.width(), int(i / columns) * shot.height()), picture);
        }
        p.end();
        sheet.save(out.filePath(QStringLiteral("style%1.png").arg(id)));
    }
    return 0;
}
