// Renders every picture of the client from its SVG source, checks the result and writes
// the review contact sheet. Exit status 1 when any picture is missing or the wrong size.

#include "AppIcon.h"
#include "ContactSheet.h"
#include "GifAssembler.h"
#include "Manifest.h"
#include "Renderer.h"

#include <QCommandLineParser>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImageReader>
#include <QSet>
#include <QTextStream>

namespace {

// Function-local statics create each stream once, on first use, and share it across all calls.
QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

// Reads the written file back, the way the client will, and checks it against the manifest.
QList<QImage> readBack(const AssetEntry &entry, const QString &file, int scale, QString &error)
{
    QImageReader reader(file);
    QList<QImage> frames;
    QImage frame;
    // A still picture stops after its first image. An animated one keeps reading until the reader
    // runs out, so every decoded frame is counted.
    while (reader.read(&frame)) {
        frames.append(frame.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        if (!entry.isAnimated())
            break;
    }
    // For example, a 24x24 entry at scale 2 must read back as 48x48 pixels. Only the first frame's
    // size is checked.
    const QSize expected = entry.logicalSize * scale;
    if (frames.isEmpty()) {
        error = QStringLiteral("%1: cannot read it back: %2").arg(file, reader.errorString());
    } else if (frames.first().size() != expected) {
        error = QStringLiteral("%1: is %2x%3 px, expected %4x%5")
                    .arg(file)
                    .arg(frames.first().width())
                    .arg(frames.first().height())
                    .arg(expected.width())
                    .arg(expected.height());
    } else if (entry.isAnimated() && frames.size() != entry.frameCount) {
        error = QStringLiteral("%1: has %2 frames, expected %3")
                    .arg(file)
                    .arg(frames.size())
                    .arg(entry.frameCount);
    }
    // error must be empty on entry, because an earlier message would make this return an empty
    // list even when the file is correct.
    return error.isEmpty() ? frames : QList<QImage>{};
}

bool writeEntry(const AssetEntry &entry, const QString &svgFile, const QString &outFile,
    const Renderer &renderer, const GifAssembler &gif, QString &error)
{
    // mkpath also succeeds when the folder already exists, and it creates nested subfolders such
    // as "home/" that come from entry.path.
    if (!QDir().mkpath(QFileInfo(outFile).absolutePath())) {
        error = QStringLiteral("cannot create the folder of %1").arg(outFile);
        return false;
    }
    if (entry.isAnimated()) {
        const QList<QImage> frames = renderer.renderFrames(entry, svgFile, error);
        // Short-circuiting means ffmpeg is never started when rendering failed; in that case
        // renderFrames has already set error.
        return !frames.isEmpty() && gif.assemble(frames, entry.frameMs, outFile, error);
    }
    const QImage image = renderer.renderStill(entry, svgFile, error);
    if (image.isNull())
        return false;
    if (!image.save(outFile, "PNG")) {
        error = QStringLiteral("cannot write %1").arg(outFile);
        return false;
    }
    return true;
}

// Pictures left behind by a renamed or removed entry would ship silently.
QStringList strayPictures(const QString &outDir, const Manifest &manifest)
{
    QSet<QString> listed;
    for (const AssetEntry &entry : manifest.entries)
        listed.insert(entry.path);
    QStringList strays;
    QDirIterator it(outDir, {QStringLiteral("*.png"), QStringLiteral("*.gif")}, QDir::Files,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // relativeFilePath yields slash-separated paths relative to outDir, the same form as
        // entry.path, so the set lookup matches listed files.
        const QString relative = QDir(outDir).relativeFilePath(it.next());
        if (!listed.contains(relative))
            strays.append(relative);
    }
    // Sorting gives the same report order on every run, whatever order the directory walk returns.
    strays.sort();
    return strays;
}

} // namespace

int main(int argc, char *argv[])
{
    // A QGuiApplication, not just a core one, is needed because QFontDatabase and text painting
    // require the GUI module.
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qirvo-assetgen"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Renders the Qirvo client pictures from their SVG sources."));
    parser.addHelpOption();
    // The default folders come from preprocessor macros supplied by the build.
    const QString sourceDir = QStringLiteral(ASSETGEN_SOURCE_DIR);
    const QString repoRoot = QStringLiteral(ASSETGEN_REPO_ROOT);
    QCommandLineOption manifestOption(QStringLiteral("manifest"), QStringLiteral("Manifest file."),
        QStringLiteral("file"), sourceDir + QStringLiteral("/assets.json"));
    QCommandLineOption svgOption(QStringLiteral("svg"), QStringLiteral("Folder of the SVG sources."),
        QStringLiteral("dir"), sourceDir + QStringLiteral("/svg"));
    QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("Output folder (client/assets)."),
        QStringLiteral("dir"), repoRoot + QStringLiteral("/client/assets"));
    QCommandLineOption sheetOption(QStringLiteral("sheet"), QStringLiteral("Contact sheet to write."),
        QStringLiteral("file"), sourceDir + QStringLiteral("/contact-sheet.png"));
    QCommandLineOption ffmpegOption(QStringLiteral("ffmpeg"), QStringLiteral("ffmpeg program."),
        QStringLiteral("program"), QStringLiteral("ffmpeg"));
    QCommandLineOption iconsOption(QStringLiteral("icons"),
        QStringLiteral("Output folder of the application icon (packaging/icons)."), QStringLiteral("dir"),
        repoRoot + QStringLiteral("/packaging/icons"));
    parser.addOptions({manifestOption, svgOption, outOption, sheetOption, ffmpegOption, iconsOption});
    // process handles --help and rejects unknown options by exiting before any rendering happens.
    parser.process(app);

    // Labels fall back to another face without complaint; the pictures must not.
    const QString labelFamily = QStringLiteral("Noto Sans CJK SC");
    // The run stops before anything is written when the label font is missing, so the contact
    // sheet never shows substituted glyphs.
    if (!QFontDatabase::families().contains(labelFamily)) {
        err() << "the font \"" << labelFamily << "\" is not installed (Debian package fonts-noto-cjk)\n";
        return 1;
    }

    Manifest manifest;
    QString error;
    if (!Manifest::load(parser.value(manifestOption), manifest, error)) {
        err() << error << '\n';
        return 1;
    }

    const QDir svgDir(parser.value(svgOption));
    const QDir outDir(parser.value(outOption));
    const Renderer renderer(manifest.scale);
    const GifAssembler gif(parser.value(ffmpegOption));
    ContactSheet sheet(manifest.scale);
    int failed = 0;

    // Each entry is handled on its own: a failure is counted and reported, and the loop moves on,
    // so one run lists every broken picture.
    for (const AssetEntry &entry : manifest.entries) {
        const QString outFile = outDir.filePath(entry.path);
        // readBack decides success by whether error is empty, so the previous entry's message must
        // be cleared first.
        error.clear();
        QList<QImage> written;
        if (writeEntry(entry, svgDir.filePath(entry.source), outFile, renderer, gif, error))
            written = readBack(entry, outFile, manifest.scale, error);
        // An empty list covers both a failed write and a failed read-back, since written is only
        // filled when writeEntry succeeded.
        if (written.isEmpty()) {
            err() << "FAIL " << entry.path << ": " << error << '\n';
            ++failed;
            continue;
        }
        out() << "ok   " << entry.path << " " << written.first().width() << "x" << written.first().height()
              << '\n';
        // The sheet receives the images decoded from disk, so it shows what the client will load,
        // GIF palette included.
        sheet.add(entry, written);
    }

    // The icon set counts as one picture in the summary, however many sizes it produces.
    int expected = int(manifest.entries.size());
    if (!manifest.appIcon.isEmpty()) {
        ++expected;
        const QString iconDir = parser.value(iconsOption);
        // The code treats an empty list as a failure, with its reason left in error.
        const QList<QImage> icons
            = AppIconWriter(manifest.appIcon).write(svgDir.filePath(manifest.appIcon.source), iconDir, error);
        if (icons.isEmpty()) {
            err() << "FAIL application icon: " << error << '\n';
            ++failed;
        } else {
            out() << "ok   application icon, " << icons.size() << " sizes in " << iconDir << '\n';
            AssetEntry shown;
            shown.path = QStringLiteral("app/%1.png").arg(manifest.appIcon.name);
            shown.source = manifest.appIcon.source;
            // The sheet shows the last image returned. Its logical size is its pixel size divided
            // by scale; for example, 512 px at scale 2 gives 256.
            shown.logicalSize = icons.constLast().size() / manifest.scale;
            shown.backdrop = QColor(0x25, 0x25, 0x25);
            sheet.add(shown, {icons.constLast()});
        }
    }

    // Strays fail the run through the exit status but do not lower the written count in the
    // summary.
    const QStringList strays = strayPictures(outDir.absolutePath(), manifest);
    for (const QString &stray : strays)
        err() << "FAIL " << stray << ": not in the manifest (remove it or list it)\n";

    const QString sheetFile = parser.value(sheetOption);
    // The sheet is written even when some pictures failed, showing only those that succeeded.
    const bool sheetWritten = sheet.paint().save(sheetFile, "PNG");
    if (!sheetWritten)
        err() << "FAIL cannot write the contact sheet " << sheetFile << '\n';

    out() << expected - failed << " of " << expected << " pictures written to " << outDir.absolutePath()
          << "; contact sheet " << sheetFile << '\n';
    // The stream is static and would otherwise flush only at exit, so flushing here makes the
    // summary appear before main returns.
    out().flush();
    // Exit status 0 requires that every picture succeeded, that no stray file exists and that the
    // sheet was saved. Anything else returns 1.
    return failed == 0 && strays.isEmpty() && sheetWritten ? 0 : 1;
}
