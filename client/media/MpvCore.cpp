/*
 * Drives one libmpv player as a Qt object, either audio only or video drawn by a renderer that
 * shares the handle. The constructor sets options, initialises mpv, observes fixed properties and
 * registers a wakeup callback. Each wakeup queues one drainEvents pass on this object's thread.
 * That pass reads events without blocking and feeds handleEvent and handleProperty, which update
 * cached state and emit signals. setSource resets that state and calls load, which waits for a
 * ready output; requests to mpv are asynchronous and their replies are only logged.
 */
#include "MpvCore.h"

#include "MediaLogging.h"
#include "OwnerKey.h"

#include <QPointer>

#include <cmath>
#include <vector>

namespace {

// Sent to observe_property as the reply userdata and returned with every change of that property;
// this is how handleProperty tells the properties apart.
enum PropertyId : quint64 {
    TimePos = 1,
    Duration,
    Pause,
    EofReached,
    Volume,
    Mute,
    DisplayWidth,
    DisplayHeight,
};

struct Observed
{
    PropertyId id;
    const char *name;
    mpv_format format;
};

constexpr Observed observedProperties[] = {
    {TimePos, "time-pos", MPV_FORMAT_DOUBLE},
    {Duration, "duration", MPV_FORMAT_DOUBLE},
    {Pause, "pause", MPV_FORMAT_FLAG},
    {EofReached, "eof-reached", MPV_FORMAT_FLAG},
    {Volume, "volume", MPV_FORMAT_DOUBLE},
    {Mute, "mute", MPV_FORMAT_FLAG},
    {DisplayWidth, "dwidth", MPV_FORMAT_INT64},
    {DisplayHeight, "dheight", MPV_FORMAT_INT64},
};

struct Option
{
    const char *name;
    const char *value;
};

// No user configuration, scripts (mpv's built-in ones would each run a Lua thread in every
// player), key bindings or on-screen display: the app draws its own controls. keep-open leaves
// a finished file paused at its end; audio falls back to a silent output on machines without a
// sound device instead of failing.
constexpr Option commonOptions[] = {
    {"config", "no"},
    {"load-scripts", "no"},
    {"load-stats-overlay", "no"},
    {"load-osd-console", "no"},
    {"load-auto-profiles", "no"},
    {"ytdl", "no"},
    {"input-default-bindings", "no"},
    {"input-vo-keyboard", "no"},
    {"osc", "no"},
    {"osd-level", "0"},
    {"idle", "yes"},
    {"keep-open", "yes"},
    {"hwdec", "no"},
    {"audio-fallback-to-null", "yes"},
    {"network-timeout", "15"},
    {"video-timing-offset", "0"},
};

// A property mpv cannot supply yet, such as duration before a file is loaded, arrives with a
// format other than the one asked for, and the fallback is returned instead.
double doubleOf(const mpv_event_property &p, double fallback = 0)
{
    return p.format == MPV_FORMAT_DOUBLE ? *static_cast<double *>(p.data) : fallback;
}

bool flagOf(const mpv_event_property &p)
{
    return p.format == MPV_FORMAT_FLAG && *static_cast<int *>(p.data) != 0;
}

int intOf(const mpv_event_property &p)
{
    return p.format == MPV_FORMAT_INT64 ? int(*static_cast<int64_t *>(p.data)) : 0;
}

} // namespace

// Audio has no render target to wait for, so only a video core starts out waiting for
// setOutputReady. On any failure below, m_handle stays empty: every request becomes a no-op, and
// setSource reports libmpv as unavailable.
MpvCore::MpvCore(Output output, QObject *parent)
    : QObject(parent)
    , m_output(output)
    , m_outputReady(output == Output::AudioOnly)
{
    std::shared_ptr<MpvHandle> handle = MpvHandle::create();
    if (!handle)
        return;
    const MpvApi &api = handle->api();
    mpv_handle *h = handle->get();
    for (const Option &option : commonOptions)
        api.set_option_string(h, option.name, option.value);
    if (output == Output::Video) {
        // With the libmpv output, frames are drawn only through a render context made elsewhere;
        // audio-only turns video decoding and output off.
        api.set_option_string(h, "vo", "libmpv");
    } else {
        api.set_option_string(h, "vid", "no");
        api.set_option_string(h, "vo", "null");
    }
    const int rc = api.initialize(h);
    if (rc < 0) {
        qCWarning(lcMedia) << "mpv_initialize failed:" << api.error_string(rc);
        return;
    }
    for (const Observed &p : observedProperties)
        api.observe_property(h, p.id, p.name, p.format);
    // Registered last, with this object as context, once the handle is fully set up; release()
    // clears it.
    api.set_wakeup_callback(h, &MpvCore::onWakeup, this);
    m_handle = std::move(handle);
}

MpvCore::~MpvCore()
{
    release();
}

void MpvCore::release()
{
    if (!m_handle)
        return;
    const MpvApi &api = m_handle->api();
    // Cleared first so mpv queues no further passes for an object that is going away.
    api.set_wakeup_callback(m_handle->get(), nullptr, nullptr);
    // A renderer still holding the core ends it after freeing its render context; until then
    // the core must at least be silent.
    if (m_handle.use_count() > 1)
        command({"stop"});
    m_handle.reset();
    m_loadPending = false;
}

void MpvCore::onWakeup(void *context)
{
    // Called on one of mpv's threads; mpv holds its lock, so release() cannot pass meanwhile.
    auto *core = static_cast<MpvCore *>(context);
    // Any number of wakeups before the queued pass runs collapse into that one pass.
    if (!core->m_wakeupQueued.exchange(true))
        QMetaObject::invokeMethod(core, &MpvCore::drainEvents, Qt::QueuedConnection);
}

void MpvCore::drainEvents()
{
    // Cleared before reading, so a wakeup that arrives during this pass queues another pass
    // instead of being lost.
    m_wakeupQueued = false;
    // A handler may release or delete this object (a callback that starts the next sample).
    QPointer<MpvCore> self(this);
    while (self && m_handle) {
        const mpv_event *event = m_handle->api().wait_event(m_handle->get(), 0);
        if (!event || event->event_id == MPV_EVENT_NONE)
            break;
        handleEvent(*event);
    }
}

void MpvCore::handleEvent(const mpv_event &event)
{
    switch (event.event_id) {
    case MPV_EVENT_PROPERTY_CHANGE:
        handleProperty(event.reply_userdata, *static_cast<mpv_event_property *>(event.data));
        break;
    case MPV_EVENT_START_FILE:
        // Remembered so that END_FILE events can be matched to the file this object loaded last.
        m_entryId = static_cast<mpv_event_start_file *>(event.data)->playlist_entry_id;
        break;
    case MPV_EVENT_FILE_LOADED:
        if (!m_ready) {
            m_ready = true;
            emit readyChanged();
            updatePlaying();
        }
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        // mpv reports a restart after the load and after every seek; started() goes out only for
        // the first, once per source.
        if (m_ready && !m_startedReported) {
            m_startedReported = true;
            emit started();
        }
        break;
    case MPV_EVENT_END_FILE: {
        const auto *end = static_cast<mpv_event_end_file *>(event.data);
        // The end of a file this object has since replaced is old news.
        if (end->playlist_entry_id != m_entryId)
            break;
        if (end->reason == MPV_END_FILE_REASON_ERROR) {
            fail(QString::fromUtf8(m_handle->api().error_string(end->error)));
        } else if (end->reason == MPV_END_FILE_REASON_EOF && !m_eof) {
            // The eof-reached property may already have reported this end; m_eof limits endOfFile
            // to one emission per end.
            m_eof = true;
            m_seekedSinceEnd = false;
            emit eofChanged();
            updatePlaying();
            emit endOfFile();
        }
        break;
    }
    case MPV_EVENT_COMMAND_REPLY:
    case MPV_EVENT_SET_PROPERTY_REPLY:
        // Every request is sent with userdata 0, so a failed reply can only be logged, not traced
        // to its request.
        if (event.error < 0)
            qCDebug(lcMedia) << "mpv request failed:" << m_handle->api().error_string(event.error);
        break;
    default:
        break;
    }
}

void MpvCore::handleProperty(quint64 id, const mpv_event_property &property)
{
    switch (id) {
    case TimePos:
        // An unavailable position keeps the last known one, while an unavailable duration below
        // becomes 0.
        m_position = doubleOf(property, m_position);
        emit positionChanged();
        break;
    case Duration:
        m_duration = doubleOf(property);
        emit durationChanged();
        break;
    case Pause:
        if (m_paused != flagOf(property)) {
            m_paused = !m_paused;
            emit pausedChanged();
            updatePlaying();
        }
        break;
    case EofReached:
        if (flagOf(property) != m_eof) {
            m_eof = !m_eof;
            // Each change of the end flag starts a fresh record of seeks, which play() consults.
            m_seekedSinceEnd = false;
            emit eofChanged();
            updatePlaying();
            // Only reaching the end emits endOfFile; leaving it, as after a seek back, does not.
            if (m_eof)
                emit endOfFile();
        }
        break;
    case Volume:
        m_volume = doubleOf(property, m_volume);
        emit volumeChanged();
        break;
    case Mute:
        if (m_muted != flagOf(property)) {
            m_muted = !m_muted;
            emit mutedChanged();
        }
        break;
    case DisplayWidth:
    case DisplayHeight: {
        int &slot = id == DisplayWidth ? m_videoWidth : m_videoHeight;
        if (slot != intOf(property)) {
            slot = intOf(property);
            emit videoSizeChanged();
        }
        break;
    }
    default:
        break;
    }
}

bool MpvCore::isPlayableScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https" || scheme == u"file");
}

void MpvCore::setSource(const QUrl &source)
{
    // Setting the same address again does nothing; stop() clears the source so it can be loaded
    // anew.
    if (source == m_source)
        return;
    m_source = source;
    emit sourceChanged();
    // Reset before the checks below, so a refused address still leaves no state from the previous
    // one.
    resetPlaybackState();
    if (source.isEmpty()) {
        m_loadPending = false;
        command({"stop"});
        return;
    }
    if (!m_handle) {
        fail(QStringLiteral("libmpv is not available"));
        return;
    }
    if (!isPlayableScheme(source)) {
        fail(QStringLiteral("unsupported address: %1").arg(source.toDisplayString()));
        return;
    }
    // Stays pending until load() finds the output ready; for video, that is when setOutputReady is
    // called.
    m_loadPending = true;
    load();
}

void MpvCore::setOutputReady()
{
    m_outputReady = true;
    load();
}

void MpvCore::load()
{
    if (!m_loadPending || !m_outputReady || !m_handle)
        return;
    m_loadPending = false;
    const QByteArray target = m_source.isLocalFile() ? m_source.toLocalFile().toUtf8() : m_source.toEncoded();
    qCDebug(lcMedia) << "loading" << m_source.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
    // The pause state would carry over from the previous file; it is cleared so the new file
    // plays.
    setFlag("pause", false);
    // The service on this computer answers its owner only; a stream from anywhere else gets no key.
    const QByteArray key = OwnerKey::valueFor(m_source);
    // Set on every load, so with no key the fields are replaced and a header meant for an earlier
    // address is not sent.
    setText(
        "http-header-fields", key.isEmpty() ? QByteArray() : OwnerKey::headerName + QByteArray(": ") + key);
    command({"loadfile", target.constData(), "replace"});
}

void MpvCore::resetPlaybackState()
{
    // -1 matches no playlist entry, so an END_FILE from the file being replaced is ignored.
    m_entryId = -1;
    m_startedReported = false;
    m_seekedSinceEnd = false;
    const bool wasReady = m_ready;
    const bool wasEof = m_eof;
    m_ready = false;
    m_eof = false;
    m_position = 0;
    m_duration = 0;
    if (wasReady)
        emit readyChanged();
    if (wasEof)
        emit eofChanged();
    emit positionChanged();
    emit durationChanged();
    updatePlaying();
}

void MpvCore::fail(const QString &message)
{
    qCDebug(lcMedia) << "cannot play" << m_source.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)
                     << message;
    if (m_ready) {
        m_ready = false;
        emit readyChanged();
        updatePlaying();
    }
    // Delivered from the event loop, so that whoever set the source has finished first.
    QMetaObject::invokeMethod(
        this, [this, message] { emit errorOccurred(message); }, Qt::QueuedConnection);
}

void MpvCore::updatePlaying()
{
    if (m_playing != isPlaying()) {
        m_playing = isPlaying();
        emit playingChanged();
    }
}

void MpvCore::command(std::initializer_list<const char *> args)
{
    if (!m_handle)
        return;
    std::vector<const char *> argv(args);
    argv.push_back(nullptr);
    m_handle->api().command_async(m_handle->get(), 0, argv.data());
}

void MpvCore::setFlag(const char *name, bool value)
{
    if (!m_handle)
        return;
    int flag = value ? 1 : 0;
    m_handle->api().set_property_async(m_handle->get(), 0, name, MPV_FORMAT_FLAG, &flag);
}

void MpvCore::setText(const char *name, const QByteArray &value)
{
    if (!m_handle)
        return;
    // mpv copies the text before the call returns.
    const char *text = value.constData();
    m_handle->api().set_property_async(m_handle->get(), 0, name, MPV_FORMAT_STRING, &text);
}

void MpvCore::setDouble(const char *name, double value)
{
    if (!m_handle)
        return;
    m_handle->api().set_property_async(m_handle->get(), 0, name, MPV_FORMAT_DOUBLE, &value);
}

void MpvCore::play()
{
    // A seek asked for since the end moves away from it, though mpv may not have said so yet.
    const bool atEnd = m_eof || (m_duration > 0 && m_position >= m_duration);
    // Example: with duration 12 and position 12, before eof-reached arrives, atEnd is true and a
    // seek to 0 restarts the file. If the user has seeked back to 5 since, only the pause is
    // lifted.
    if (atEnd && !m_seekedSinceEnd)
        command({"seek", "0", "absolute"});
    setFlag("pause", false);
}

void MpvCore::seekAndPlay(double seconds)
{
    seek(seconds);
    setFlag("pause", false);
}

void MpvCore::pause()
{
    setFlag("pause", true);
}

void MpvCore::togglePause()
{
    if (isPlaying())
        pause();
    else
        play();
}

void MpvCore::stop()
{
    m_loadPending = false;
    command({"stop"});
    if (!m_source.isEmpty()) {
        m_source.clear();
        emit sourceChanged();
    }
    resetPlaybackState();
}

void MpvCore::seek(double seconds)
{
    if (!m_ready || !std::isfinite(seconds))
        return;
    // Negative targets are clamped to 0 and three decimals are kept: -2.5 becomes "0.000", and
    // 7.12345 becomes "7.123".
    const QByteArray target = QByteArray::number(qMax(0.0, seconds), 'f', 3);
    m_seekedSinceEnd = true;
    command({"seek", target.constData(), "absolute"});
}

void MpvCore::seekBy(double seconds)
{
    if (!m_ready || !std::isfinite(seconds))
        return;
    const QByteArray offset = QByteArray::number(seconds, 'f', 3);
    // Only a backward step can move away from the end; a forward step at the end stays there.
    if (seconds < 0)
        m_seekedSinceEnd = true;
    command({"seek", offset.constData(), "relative"});
}

void MpvCore::setVolume(double volume)
{
    // NaN and infinities are ignored; other values are held within 0..100, so 150 is sent as 100.
    if (std::isfinite(volume))
        setDouble("volume", qBound(0.0, volume, 100.0));
}

void MpvCore::setMuted(bool muted)
{
    setFlag("mute", muted);
}
