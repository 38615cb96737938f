/*
 * Plays one short audio sample at a time through an audio-only MpvCore held in m_player, whose
 * deleter silences the core at once and deletes it later. Each play() discards any earlier core,
 * shows the loading indicator and starts a timeout. The core's started, endOfFile and
 * errorOccurred signals count only while that core is still current, and they move the state
 * through Loading, Playing, Completed or Failed. discardPlayer is the shared path that stops the
 * timer, drops the pending callback and dismisses the indicator while still Loading.
 */
#include "AudioPreviewPlayer.h"

#include "MediaLogging.h"
#include "MpvCore.h"
#include "Toast.h"

#include <QCoreApplication>

namespace {

// Silences the core at once; the object itself may be in the middle of delivering a signal.
void discard(MpvCore *core)
{
    if (!core)
        return;
    core->release();
    core->deleteLater();
}

} // namespace

AudioPreviewPlayer::AudioPreviewPlayer(QObject *parent)
    : QObject(parent)
    , m_player(nullptr, &discard)
{
    m_loadingTimer.setSingleShot(true);
    // The timeout fails whichever core is current when it fires; onPlayerFailed ignores a null
    // one.
    connect(&m_loadingTimer, &Timer::timeout, this,
        [this] { onPlayerFailed(m_player.get(), QStringLiteral("playback did not start in time")); });
    // The sample and its script callback must not outlive the application and its engines.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &AudioPreviewPlayer::stop);
}

AudioPreviewPlayer::~AudioPreviewPlayer() = default;

QString AudioPreviewPlayer::failureText()
{
    return QStringLiteral("音频无法播放");
}

void AudioPreviewPlayer::play(const QString &url, const QJSValue &onComplete)
{
    // An error raised by the script callback is logged and goes no further.
    play(QUrl(url), [onComplete]() mutable {
        if (!onComplete.isCallable())
            return;
        const QJSValue result = onComplete.call();
        if (result.isError())
            qCWarning(lcMedia) << "audio completion callback failed:" << result.toString();
    });
}

void AudioPreviewPlayer::play(const QUrl &url, std::function<void()> onComplete)
{
    discardPlayer();
    m_url = url;
    m_onComplete = std::move(onComplete);
    m_player.reset(new MpvCore(MpvCore::Output::AudioOnly));
    MpvCore *player = m_player.get();

    // Each handler captures its own core and ignores it once a later play() or stop() has replaced
    // it.
    connect(player, &MpvCore::started, this, [this, player] {
        if (player != m_player.get())
            return;
        m_loadingTimer.stop();
        // Must come before setState: endLoading dismisses the indicator only while the state is
        // still Loading.
        endLoading();
        setState(Playing);
    });
    connect(player, &MpvCore::endOfFile, this, [this, player] {
        if (player != m_player.get() || m_state != Playing)
            return;
        setState(Completed);
        // Taken out first: the callback may well start the next sample.
        const std::function<void()> done = std::exchange(m_onComplete, {});
        if (done)
            done();
    });
    connect(player, &MpvCore::errorOccurred, this,
        [this, player](const QString &message) { onPlayerFailed(player, message); });

    Toast::instance()->showLoading();
    setState(Loading);
    m_loadingTimer.start(loadingTimeoutMs);
    // An empty address still fails through the event loop, so the caller returns first and sees
    // Loading before Failed.
    if (url.isEmpty()) {
        QMetaObject::invokeMethod(
            player, [this, player] { onPlayerFailed(player, QStringLiteral("empty address")); },
            Qt::QueuedConnection);
        return;
    }
    player->setSource(url);
}

void AudioPreviewPlayer::onPlayerFailed(MpvCore *player, const QString &message)
{
    if (!player || player != m_player.get())
        return;
    qCDebug(lcMedia) << "audio sample failed:" << message;
    discardPlayer();
    setState(Failed);
    Toast::instance()->dismissLoading();
    Toast::instance()->showError(failureText());
}

void AudioPreviewPlayer::stop()
{
    discardPlayer();
    // A player that never played stays Idle.
    if (m_state != Idle)
        setState(Stopped);
}

void AudioPreviewPlayer::discardPlayer()
{
    m_loadingTimer.stop();
    m_onComplete = {};
    endLoading();
    m_player.reset();
}

void AudioPreviewPlayer::endLoading()
{
    if (m_state == Loading)
        Toast::instance()->dismissLoading();
}

void AudioPreviewPlayer::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}
