#pragma once

#include "Clock.h"
#include "QmlSingleton.h"

#include <QJSValue>
#include <QObject>
#include <QUrl>
#include <QtQmlIntegration/qqmlintegration.h>

#include <functional>
#include <memory>

class QQmlEngine;

class MpvCore;

// The one player for short audio samples (voice auditions, music tracks). Each play()
// replaces the current player: the old one is stopped and discarded, so a sample that was
// replaced or stopped never reports its completion.
class AudioPreviewPlayer : public QObject, public ProcessWide<AudioPreviewPlayer>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(QUrl url READ url NOTIFY stateChanged)

public:
    enum State { Idle, Loading, Playing, Completed, Stopped, Failed };
    Q_ENUM(State)

    // Not default-constructible, so that QML takes the process-wide instance from create().
    explicit AudioPreviewPlayer(QObject *parent);
    ~AudioPreviewPlayer() override;

    static AudioPreviewPlayer *create(QQmlEngine *, QJSEngine *) { return qmlSingleton(instance()); }

    State state() const { return m_state; }
    QUrl url() const { return m_url; }

    // Shows the loading indicator until playback has started (or failed); `onComplete` runs
    // when this sample plays to its end while it is still the current one.
    void play(const QUrl &url, std::function<void()> onComplete);
    Q_INVOKABLE void play(const QString &url, const QJSValue &onComplete = QJSValue());
    Q_INVOKABLE void stop();

    // Shown when a sample cannot be played.
    static QString failureText();
    // The loading indicator blocks the screen: a sample that has not started by then has failed.
    static constexpr int loadingTimeoutMs = 20000;

signals:
    void stateChanged();

private:
    void discardPlayer();
    void onPlayerFailed(MpvCore *player, const QString &message);
    void setState(State state);
    void endLoading();

    std::unique_ptr<MpvCore, void (*)(MpvCore *)> m_player;
    std::function<void()> m_onComplete;
    Timer m_loadingTimer;
    State m_state = Idle;
    QUrl m_url;
};
