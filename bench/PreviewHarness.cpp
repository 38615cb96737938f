/*
 * Gives a QML walk a set of hands through PreviewShooter, which saves the window as images,
 * presses keys, clicks items and prints lines, and wraps one guest session in PreviewSession. The
 * session constructor sets the environment to a temporary home and preference file before it opens
 * the preference store and builds the session. signInAndLoad loads the walk only after guest
 * sign-in succeeds, then stores the window in the shooter, which its calls act on.
 */
#include "PreviewHarness.h"

#include "ApiPaths.h"
#include "AppInfo.h"
#include "AppModel.h"
#include "Navigator.h"
#include "PreferenceStore.h"
#include "TokenVault.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include <cstdio>

PreviewShooter::PreviewShooter(QString folder, QObject *parent)
    : QObject(parent)
    , m_folder(std::move(folder))
{ }

void PreviewShooter::shoot(const QString &name)
{
    const QString path = m_folder + QLatin1Char('/') + name + QStringLiteral(".png");
    // A null window short-circuits before grabbing, so the result is printed as "could not save"
    // instead of failing.
    const bool saved = window && window->grabWindow().save(path);
    say(QStringLiteral("%1 %2").arg(
        saved ? QStringLiteral("saved") : QStringLiteral("could not save"), path));
}

void PreviewShooter::shootLater(const QString &name, int ms)
{
    // The shooter is the timer's context object, so the shot is dropped if the shooter is
    // destroyed first; the name is captured by value.
    QTimer::singleShot(ms, this, [this, name] { shoot(name); });
}

void PreviewShooter::key(int key)
{
    if (window)
        QTest::keyClick(window, Qt::Key(key));
}

void PreviewShooter::escape()
{
    if (!window)
        return;
    QTest::keyClick(window, Qt::Key_Escape);
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(4, window->height() - 4));
}

void PreviewShooter::click(QQuickItem *item)
{
    if (!window || !item) {
        say(QStringLiteral("nothing to click"));
        return;
    }
    // The centre is mapped to scene coordinates, which the click takes as window coordinates: a
    // 100×40 item at scene (10, 20) is clicked at (60, 40).
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
}

QQuickItem *PreviewShooter::find(QQuickItem *root, const QString &name) const
{
    // Depth-first in child order: the first match wins, so an earlier child's subtree is searched
    // before any later sibling.
    if (!root || root->objectName() == name)
        return root;
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = find(child, name))
            return found;
    }
    return nullptr;
}

void PreviewShooter::say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    // Flushed at once, so each line appears immediately even when stdout is a pipe and fully
    // buffered.
    std::fflush(stdout);
}

QString PreviewShooter::clipboardText() const
{
    return QGuiApplication::clipboard()->text();
}

void PreviewShooter::openUrl(const QUrl &url)
{
    say(QStringLiteral("browser asked to open %1").arg(url.toString()));
}

PreviewSession::PreviewSession(const char *tool, const QString &serviceUrl, const QString &outputFolder)
    : m_tool(tool)
    , m_shooter(outputFolder)
{
    QDir().mkpath(outputFolder);
    // Temporary files also go into the throwaway home, so they share its lifetime.
    qputenv("TMPDIR", QFile::encodeName(m_home.path()));
    // Saved files go below the download folder, which follows the home folder.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    // Covers fetched afresh, not taken from an earlier run's cache.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("cache"))));
    qputenv("QIRVO_PREFERENCES_FILE", QFile::encodeName(m_home.filePath(QStringLiteral("preferences.ini"))));
    PreferenceStore *preferences = PreferenceStore::open();
    ApiPaths::instance().setHosts(serviceUrl, serviceUrl);
    AppInfo::instance()->deviceId = QString::fromLatin1(tool);
    m_session.emplace(preferences, TokenVault(preferences, TokenVault::Backend::PreferenceFileOnly), &m_api,
        AppModel::instance());
    m_session->applyHeaders();
    // The lambda asks the live session on each call, so sign-in after this point is seen.
    Navigator::instance()->setSignedInCheck([this] { return m_session->isSignedIn(); });

    // Before anything imports the controls.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    m_engine.setNetworkAccessManagerFactory(&m_network);
    m_engine.addImportPath(QStringLiteral("qrc:/"));
    m_engine.rootContext()->setContextProperty(QStringLiteral("shooter"), &m_shooter);
}

void PreviewSession::signInAndLoad(const char *qml, std::function<void(QQuickWindow *)> loaded)
{
    m_session->guestSignIn(
        [this, qml, loaded](const QVariantMap &) {
            // Beside PreviewWindow.qml, which it finds as a type of its own folder.
            m_engine.loadData(qml, QUrl(QStringLiteral("qrc:/preview/walk.qml")));
            // When loading yields no root object, the shooter keeps no window and `loaded` is not
            // called.
            if (m_engine.rootObjects().isEmpty())
                return;
            m_shooter.window = qobject_cast<QQuickWindow *>(m_engine.rootObjects().constFirst());
            if (!m_shooter.window)
                return;
            if (loaded)
                loaded(m_shooter.window);
            // Keys go to the active window only; without a window manager nothing activates it.
            m_shooter.window->requestActivate();
        },
        [this] {
            std::fprintf(stderr, "%s: guest sign-in failed\n", m_tool);
            // A failed guest sign-in ends the event loop with exit code 1.
            QCoreApplication::exit(1);
        });
}
