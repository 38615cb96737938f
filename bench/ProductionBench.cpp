// Production speed and memory of the stand-in service, each through the HTTP API, timed until
// the work is finished (status 2):
// - a 20-shot work of about 150 s of narration at 720p: production time against the length of
//   the video it made, and the service's peak memory; the service first makes a shorter work,
//   so that the 20-shot work's `pre_finished_second` comes from a measured run, and that
//   estimate is printed against the real time;
// - the longest work a submission may hold (300 shots, 6000 characters, about half an hour of
//   video), at quarter size unless asked for at full size (which takes about as long as the
//   video): the service's peak memory and the largest child process (ffmpeg, espeak-ng), against
//   a 300 MB target that does not depend on the length.
//
//     bench_production [--shots 20] [--media-scale 1] [--longest-shots 300] [--longest-scale 0.25]
//                      [--style 6] [--keep FILE]
//
// Fewer shots and a smaller scale make a quick run; the ratio then says less about real works.
#include "ChildProcesses.h"
#include "ProcessMemory.h"
#include "ServerLauncher.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QThread>

#include <algorithm>

#include <cstdio>

namespace {

QByteArray exchange(
    QNetworkAccessManager &net, const QUrl &url, const QJsonObject *body, const QString &token)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!token.isEmpty())
        request.setRawHeader("Authorization", token.toUtf8());
    QNetworkReply *reply
        = body ? net.post(request, QJsonDocument(*body).toJson(QJsonDocument::Compact)) : net.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray data = reply->readAll();
    reply->deleteLater();
    return data;
}

QJsonObject post(QNetworkAccessManager &net, const QUrl &base, const QString &path, const QJsonObject &body,
    const QString &token = QString())
{
    return QJsonDocument::fromJson(exchange(net, base.resolved(QUrl(path)), &body, token)).object();
}

// The largest resident size among the process's children now, in MB (Linux: /proc).
double largestChild(qint64 pid)
{
    double largest = 0;
    for (const qint64 child : childrenOf(pid))
        largest = std::max(largest, processMegabytes(child, QStringLiteral("VmRSS")));
    return largest;
}

struct Run
{
    double estimatedSeconds = 0; // what the submission was told
    double productionSeconds = 0;
    double videoSeconds = 0;
    double servicePeak = 0;
    double childPeak = 0;
    QString error;
};

// Submits a work and waits until it is finished (or failed); the video's address in `work`.
Run submitAndWait(QNetworkAccessManager &net, const QUrl &base, const QString &token,
    const QStringList &texts, const QString &style, qint64 serverPid, QJsonObject *work)
{
    Run run;
    QJsonArray segments;
    for (const QString &text : texts)
        segments << QJsonObject{{"text", text}, {"is_sensitive", false}, {"description", ""}};
    const QJsonObject submission{
        {"texts", QString::fromUtf8(QJsonDocument(segments).toJson(QJsonDocument::Compact))},
        {"style_id", style}, {"commentator_id", "2"}, {"voice_speed", "1.0"}, {"bgm_id", "3"},
        {"size_id", "2"}, {"is_description", true}, {"is_subtitles", true}};

    QElapsedTimer production;
    production.start();
    const QJsonObject ticket = post(net, base, QStringLiteral("/api/video/worksSubmit"), submission, token);
    const qint64 workId = ticket.value("data").toObject().value("work_id").toInteger();
    if (workId <= 0) {
        run.error = QStringLiteral("the submission was refused: ") + ticket.value("message").toString();
        return run;
    }
    run.estimatedSeconds = ticket.value("data").toObject().value("pre_finished_second").toDouble();
    while (production.elapsed() < 120 * 60 * 1000) {
        const QJsonArray works = post(net, base, QStringLiteral("/api/video/works"), {{"limit", 10}}, token)
                                     .value("data")
                                     .toObject()
                                     .value("data")
                                     .toArray();
        *work = works.isEmpty() ? QJsonObject() : works.first().toObject();
        if (work->value("status").toInt() >= 2)
            break;
        run.childPeak = std::max(run.childPeak, largestChild(serverPid));
        QThread::msleep(100);
    }
    run.productionSeconds = production.elapsed() / 1000.0;
    if (work->value("status").toInt() != 2)
        run.error = QStringLiteral("the work was not made");
    return run;
}

// Submits the texts to a fresh service (after `first`, when given, so that its estimate comes
// from a measured run) and waits for the video.
Run produce(const QStringList &texts, double scale, const char *name,
    const QString &style = QStringLiteral("6"), const QString &keep = QString(),
    const QStringList &first = {})
{
    ServerLauncher server({QStringLiteral("--media-scale"), QString::number(scale)});
    const QUrl base = server.start() ? server.url() : QUrl();
    if (base.isEmpty()) {
        Run run;
        run.error = QStringLiteral("qirvo-server did not start");
        return run;
    }
    QNetworkAccessManager net;
    const QString token = post(net, base, QStringLiteral("/api/touristLogin"), {{"tourist_id", name}})
                              .value("token")
                              .toString();
    QJsonObject work;
    if (!first.isEmpty()) {
        const Run warmUp = submitAndWait(net, base, token, first, style, server.processId(), &work);
        if (!warmUp.error.isEmpty())
            return warmUp;
    }
    Run run = submitAndWait(net, base, token, texts, style, server.processId(), &work);
    if (!run.error.isEmpty())
        return run;
    run.servicePeak = processMegabytes(server.processId(), QStringLiteral("VmHWM"));

    const QString video = QDir(server.dataDir()).filePath(QStringLiteral("bench.mp4"));
    QFile out(video);
    if (!out.open(QIODevice::WriteOnly)
        || out.write(exchange(net, QUrl(work.value("video_url").toString()), nullptr, token)) <= 0) {
        run.error = QStringLiteral("the video could not be downloaded");
        return run;
    }
    out.close();
    if (!keep.isEmpty() && (QFile::exists(keep) ? QFile::remove(keep) : true) && !QFile::copy(video, keep)) {
        run.error = QStringLiteral("the video could not be kept at ") + keep;
        return run;
    }
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
            QStringLiteral("format=duration"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), video});
    probe.waitForFinished(30000);
    run.videoSeconds = probe.readAllStandardOutput().trimmed().toDouble();
    if (run.videoSeconds <= 0)
        run.error = QStringLiteral("the video has no length");
    return run;
}

int fail(const char *what)
{
    std::fprintf(stderr, "bench_production: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Production time of a work against its video's length"));
    parser.addHelpOption();
    parser.addOption({"shots", "Shots in the work (1 to 20).", "n", "20"});
    parser.addOption({"media-scale", "The service's --media-scale (0.1 to 1).", "factor", "1"});
    parser.addOption({"style", "The style of the work (a style_id of the catalogue).", "id", "6"});
    parser.addOption({"keep", "Copy the work's video to this file, to look at.", "file"});
    parser.addOption({"longest-shots", "Shots of 20 characters in the longest work (0 to 300).", "n", "300"});
    parser.addOption(
        {"longest-scale", "The service's --media-scale for the longest work (0.1 to 1).", "factor", "0.25"});
    parser.process(app);
    const int shots = qBound(1, parser.value("shots").toInt(), 20);
    const double scale = qBound(0.1, parser.value("media-scale").toDouble(), 1.0);
    const int longest = qBound(0, parser.value("longest-shots").toInt(), 300);
    const double longestScale = qBound(0.1, parser.value("longest-scale").toDouble(), 1.0);

    // Twenty sentences of about 25 characters: roughly 150 s of Mandarin narration.
    const QStringList sentences{QStringLiteral("清晨的山谷里起了薄雾，远处传来了几声清脆的鸟鸣。"),
        QStringLiteral("少年背着竹篓沿着溪水往山上走，脚下的石头还带着露水。"),
        QStringLiteral("他想起母亲昨夜说过的话，山顶的花开的时候就该回家了。"),
        QStringLiteral("太阳慢慢升起来，云海在脚下翻滚，像一片安静的大海。"),
        QStringLiteral("路边的野花一丛一丛地开着，蝴蝶在花间飞来飞去。"),
        QStringLiteral("走到半山腰，他遇见一位挑着担子的老人正在树下歇脚。"),
        QStringLiteral("老人笑着问他要去哪里，少年说要去山顶看一看日出。"),
        QStringLiteral("老人指着远处的峰顶说，那里的风很大，要多穿一件衣服。"),
        QStringLiteral("少年谢过老人，继续往上走，山路变得越来越陡峭了。"),
        QStringLiteral("午后忽然下起了小雨，他躲进一座破旧的小庙里避雨。"),
        QStringLiteral("庙里供着一尊落满灰尘的神像，墙上画着褪色的壁画。"),
        QStringLiteral("雨停以后，天边挂起了一道彩虹，山间的空气格外清新。"),
        QStringLiteral("傍晚时分他终于到了山顶，整座城市都在脚下亮起了灯。"),
        QStringLiteral("夜里的星星一颗一颗地出现，月亮从云后面慢慢探出头来。"),
        QStringLiteral("他在石头上坐下，望着远方的河流在月光下闪闪发光。"),
        QStringLiteral("风吹过山顶的松树，发出沙沙的声音，像有人在轻声说话。"),
        QStringLiteral("他打开竹篓，里面是母亲准备的干粮和一封没有拆开的信。"),
        QStringLiteral("信上只写着一句话，山顶的花开了，就回家吃饭吧。"),
        QStringLiteral("少年笑了，他把一朵山花小心地夹进信里，开始下山。"),
        QStringLiteral("第二天清晨，村口的炊烟升起的时候，他推开了家门。")};
    const Run story = produce(sentences.first(shots), scale, "bench", parser.value("style"),
        parser.value("keep"), sentences.mid(shots / 2, std::max(1, shots / 3)));
    if (!story.error.isEmpty())
        return fail(qPrintable(story.error));
    std::printf("production %d frames at %.0f%% of 720p, production time / video length: ratio %.2f "
                "(%.1f s / %.1f s, service's peak RSS %.0f MB)\n",
        shots, scale * 100, story.productionSeconds / story.videoSeconds, story.productionSeconds,
        story.videoSeconds, story.servicePeak);
    std::printf("production estimate for the %d-shot work after one of %d shots: pre_finished_second %.0f s "
                "against %.1f s real: ratio %.2f (bound: 0.75 to 1.25)\n",
        shots, std::max(1, shots / 3), story.estimatedSeconds, story.productionSeconds,
        story.estimatedSeconds / story.productionSeconds);
    std::fflush(stdout);
    if (longest == 0)
        return 0;

    // The longest work a submission may hold: 300 shots of 20 characters (6000 in all).
    QStringList texts;
    const QString all = sentences.join(QString());
    for (int i = 0; i < longest; ++i) {
        QString text;
        for (int k = 0; text.size() < 20; ++k)
            text += all.at((i * 20 + k) % all.size());
        texts << text;
    }
    const Run longRun = produce(texts, longestScale, "longest");
    if (!longRun.error.isEmpty())
        return fail(qPrintable(longRun.error));
    std::printf(
        "production memory for the longest work (%d shots, %d characters, %.0f s of video at %.0f%% of "
        "720p, made in %.0f s): service's peak RSS %.0f MB, largest child %.0f MB, against a 300 MB "
        "target: ratio %.2f\n",
        longest, longest * 20, longRun.videoSeconds, longestScale * 100, longRun.productionSeconds,
        longRun.servicePeak, longRun.childPeak, std::max(longRun.servicePeak, longRun.childPeak) / 300.0);
    std::fflush(stdout);
    return 0;
}
