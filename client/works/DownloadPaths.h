#pragma once

#include <QString>
#include <QVariantMap>

// Where saved videos and pictures go: below the user's own download folder (on Windows the
// user's temporary folder, which is the user's own there), videos in a folder per day,
// pictures together. Every name that comes from the network is made safe first (no
// separator, no "..", nothing Windows refuses, bounded length), the same text always giving
// the same name, and each path is checked to stay inside the folder.
namespace DownloadPaths {

inline constexpr int maxNameLength = 120;

// The folder below which everything is saved: the download folder + "/Qirvo" where the
// system's temporary folder is shared between users, the user's temporary folder on Windows;
// "" when the platform reports none. It need not exist yet.
QString downloadFolder();
// Creates `folder` with its missing parents; those at or below `root` only the user may open.
bool makeFolder(const QString &folder, const QString &root = downloadFolder());

// The part of `url` after its last "/" (the whole text without one), query included.
QString fileNameOf(const QString &url);
// The name a download of `url` is saved under: fileNameOf with its query (and fragment) moved
// in front of the extension, so that the type stays last ("7.mp4?s=1" gives "7_s=1.mp4").
QString savedNameOf(const QString &url);
// The part of `createdAt` before its first space (the whole text without one).
QString dayOf(const QString &createdAt);
// `name` as one safe file or folder name; never hidden (no leading ".").
QString safeName(const QString &name);

// True when `path` lies strictly below `folder` once both are cleaned.
bool isInside(const QString &folder, const QString &path);

// folder/video/<day>; folder/video/<day>/<name of video_url>; "" when unavailable or unsafe.
QString dayFolder(const QVariantMap &work, const QString &folder = downloadFolder());
QString videoFilePath(const QVariantMap &work, const QString &folder = downloadFolder());
// folder/picture; folder/picture/<name of the shown picture>.
QString pictureFolder(const QString &folder = downloadFolder());
QString pictureFilePath(const QString &pictureUrl, const QString &folder = downloadFolder());

} // namespace DownloadPaths
