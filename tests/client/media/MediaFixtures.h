#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

class QQuickWindow;

// Small media files made with ffmpeg for the tests, in a folder that goes with this object.
class MediaFixtures
{
public:
    MediaFixtures();
    // Before the application goes: see keepLoadedLibrariesResident().
    ~MediaFixtures();

    // A video of one flat colour with a tone under it, written for streaming (faststart).
    QUrl video(const QString &name, double seconds, QSize size, QColor color);
    // Flat colours one after the other, `secondsEach` each, with a tone under them.
    QUrl video(const QString &name, double secondsEach, QSize size, const QList<QColor> &colours);
    // A tone alone.
    QUrl audio(const QString &name, double seconds);
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString errorString() const { return m_error; }

    // The centre of what the window shows, compared with a colour allowing for video coding.
    static bool centreLooksLike(QQuickWindow &window, QColor expected, QColor *seen = nullptr);
    // The same at `where`, a fraction of the window's width and height.
    static bool looksLike(QQuickWindow &window, QPointF where, QColor expected, QColor *seen = nullptr);

private:
    bool run(const QStringList &arguments);

    QTemporaryDir m_dir;
    QString m_error;
};
