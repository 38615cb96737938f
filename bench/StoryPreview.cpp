// Paints a story's shots in every style, as the production line would (each shot's scene
// carried on from the one before), and saves one contact sheet per style: for looking at what
// the painter makes of a text. With --plan it prints instead what each shot's picture shows,
// one JSON line per shot: the plan the painter draws from.
//
//     qirvo-story-preview OUTPUT_DIR [--repaired] [--portrait] [--band] [--file FILE] [TEXT ...]
//     qirvo-story-preview --plan FILE
//
// FILE is a JSON array of the shots' texts. --portrait paints 9:16 shots instead of 16:9;
// --band outlines where the subtitles may lie once the video glides over the picture. Without
// texts it paints an eight-shot story: a fishing village at dawn, a boat, birds, rain that
// stops, a room at night.

#include "Painter.h"
#include "Scene.h"
#include "SeedCatalogue.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>

#include <cstdio>

namespace {

bool readTexts(const QString &path, QStringList *texts)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s: %s\n", qPrintable(path), qPrintable(file.errorString()));
        return false;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (!document.isArray()) {
        std::fprintf(stderr, "%s is not a JSON array of texts: %s\n", qPrintable(path),
            qPrintable(error.errorString()));
        return false;
    }
    for (const QJsonValue &value : document.array()) {
        if (!value.isString()) {
            std::fprintf(stderr, "%s holds something other than a text\n", qPrintable(path));
            return false;
        }
        *texts << value.toString();
    }
    return true;
}

QByteArray compact(const QJsonValue &value)
{
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
}

// A JSON object with its keys in the order given (QJsonObject sorts them).
QByteArray inOrder(const QJsonObject &object, std::initializer_list<const char *> keys)
{
    QByteArrayList members;
    for (const char *key : keys) {
        const QJsonValue value = object.value(QLatin1String(key));
        QByteArray text = compact(value);
        if (value.isArray()) {
            QByteArrayList items;
            for (const QJsonValue &item : value.toArray())
                items << inOrder(item.toObject(), {"word", "count"});
            text = "[" + items.join(", ") + "]";
        }
        members << "\"" + QByteArray(key) + "\": " + text;
    }
    return "{" + members.join(", ") + "}";
}

// One line of the plan, its keys in the order a reader expects them.
QByteArray planLine(int shot, const Scene &scene)
{
    QJsonObject plan = scene.plan();
    plan.insert(QStringLiteral("shot"), shot);
    return inOrder(plan, {"shot", "subjects", "place", "time", "weather"}) + "\n";
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const qsizetype planAt = args.indexOf(QStringLiteral("--plan"));
    if (planAt >= 0) {
        QStringList texts;
        if (planAt + 1 >= args.size() || !readTexts(args.at(planAt + 1), &texts))
            return 2;
        std::optional<Scene> story;
        for (qsizetype i = 0; i < texts.size(); ++i) {
            story = Scene::read(texts.at(i), story ? &*story : nullptr);
            std::fputs(planLine(int(i + 1), *story).constData(), stdout);
        }
        return 0;
    }
    if (args.isEmpty()) {
        std::fprintf(stderr,
            "usage: qirvo-story-preview OUTPUT_DIR [--repaired] [--portrait] [--band] [--file FILE] [TEXT "
            "...]\n"
            "       qirvo-story-preview --plan FILE\n");
        return 2;
    }
    const QDir out(args.takeFirst());
    QDir().mkpath(out.path());
    const bool repaired = args.removeAll(QStringLiteral("--repaired")) > 0;
    const bool portrait = args.removeAll(QStringLiteral("--portrait")) > 0;
    const bool band = args.removeAll(QStringLiteral("--band")) > 0;
    QStringList texts;
    const qsizetype fileAt = args.indexOf(QStringLiteral("--file"));
    if (fileAt >= 0) {
        if (fileAt + 1 >= args.size() || !readTexts(args.at(fileAt + 1), &texts))
            return 2;
        args.remove(fileAt, 2);
    }
    texts << args;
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
    const QSize shot = portrait ? QSize(360, 640) : QSize(640, 360);
    const int columns = portrait ? 4 : 2;
    for (qint64 id = 1;; ++id) {
        const auto style = catalogue.style(id);
        if (!style)
            break;
        const int rows = int((texts.size() + columns - 1) / columns);
        QImage sheet(shot.width() * columns, shot.height() * rows, QImage::Format_RGB32);
        sheet.fill(Qt::black);
        QPainter p(&sheet);
        std::optional<Scene> story;
        for (qsizetype i = 0; i < texts.size(); ++i) {
            story = Scene::read(texts.at(i), story ? &*story : nullptr);
            const QImage picture = Painter::paint(*style, shot, *story, quint32(1000 + i), repaired);
            const QPoint at(int(i % columns) * shot.width(), int(i / columns) * shot.height());
            p.drawImage(at, picture);
            if (band) {
                // The subtitles' band in the picture: 0.86-0.94 of the video's height, which
                // shows 1/1.08 of the picture, gliding by up to 8 %.
                p.setPen(QPen(QColor(255, 0, 0, 160), 1, Qt::DashLine));
                p.setBrush(Qt::NoBrush);
                p.drawRect(
                    QRectF(at.x(), at.y() + shot.height() * 0.796, shot.width() - 1, shot.height() * 0.148));
            }
        }
        p.end();
        sheet.save(out.filePath(QStringLiteral("style%1.png").arg(id)));
    }
    return 0;
}
