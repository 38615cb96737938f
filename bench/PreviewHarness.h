#pragma once

// What the preview tools share: a guest session against a running stand-in service, in a
// home folder of their own, and the window's grabber and hands, which the walk in QML calls
// as `shooter`.

#include "ApiClient.h"
#include "CreationSelection.h"
#include "QmlNetwork.h"
#include "SessionStore.h"

#include <QObject>
#include <QQmlApplicationEngine>
#include <QTemporaryDir>

#include <functional>
#include <optional>

class QQuickItem;
class QQuickWindow;

// Saves the window as OUTPUT/<name>.png, presses keys and clicks in it, and stands in for the
// browser (an address it is asked to open is printed).
class PreviewShooter : public QObject
{
    Q_OBJECT

public:
    explicit PreviewShooter(QString folder, QObject *parent = nullptr);
    QQuickWindow *window = nullptr;

    Q_INVOKABLE void shoot(const QString &name);
    Q_INVOKABLE void shootLater(const QString &name, int ms);
    Q_INVOKABLE void key(int key);
    // Esc, then a click in the empty bottom-left corner: closes the dialog or sheet on top.
    Q_INVOKABLE void escape();
    // A real mouse click in the middle of the item, as a user makes it.
    Q_INVOKABLE void click(QQuickItem *item);
    // The item below `root` (itself included) with this object name, or null.
    Q_INVOKABLE QQuickItem *find(QQuickItem *root, const QString &name) const;
    Q_INVOKABLE void say(const QString &line);
    Q_INVOKABLE QString clipboardText() const;

public slots:
    void openUrl(const QUrl &url);

private:
    QString m_folder;
};

// The client's process-wide objects for one walk: a preference file in a temporary home, the
// service's address for both hosts, a session, and an engine set up as the client's (with
// `shooter` in its root context and PreviewWindow.qml beside the walk).
class PreviewSession
{
public:
    // `tool` names the program in what it prints and, as its device, to the service.
    PreviewSession(const char *tool, const QString &serviceUrl, const QString &outputFolder);

    ApiClient &api() { return m_api; }
    PreviewShooter &shooter() { return m_shooter; }

    // Signs in as a guest, then loads `qml` (its root is a PreviewWindow) and hands the window
    // to `loaded`; a failed sign-in ends the program.
    void signInAndLoad(const char *qml, std::function<void(QQuickWindow *)> loaded = {});

private:
    const char *m_tool;
    QTemporaryDir m_home;
    ApiClient m_api;
    std::optional<SessionStore> m_session;
    CreationSelection m_creationSelection{nullptr};
    PreviewShooter m_shooter;
    QmlNetworkFactory m_network;
    // Last: it goes first, before everything its screens talk to.
    QQmlApplicationEngine m_engine;
};
