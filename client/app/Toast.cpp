/*
 * Every state change goes through set(), which emits the single changed signal. One single-shot
 * timer ends a toast. When it fires, a loading request parked during that toast takes over;
 * otherwise the overlay clears.
 */
#include "Toast.h"

#include <utility>

Toast::Toast(QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    // std::exchange empties the parked text before set() runs, so isLoading() stays correct during
    // the signal.
    connect(&m_timer, &Timer::timeout, this, [this] {
        if (m_waitingLoading)
            set(Loading, *std::exchange(m_waitingLoading, std::nullopt), true);
        else
            set(None, {}, false);
    });
}

void Toast::set(Kind kind, const QString &text, bool masked, bool fading)
{
    m_kind = kind;
    m_text = text;
    m_masked = masked;
    m_fading = fading;
    emit changed();
}

void Toast::showLoading(const QString &text)
{
    // While a timed toast is up, the text is parked and only the mask rises; otherwise the
    // indicator shows at once.
    if (m_timer.isActive() && m_kind != None) {
        m_waitingLoading = text;
        set(m_kind, m_text, true);
        return;
    }
    m_timer.stop();
    set(Loading, text, true);
}

void Toast::showProgress(qreal value, const QString &status)
{
    m_timer.stop();
    m_waitingLoading.reset();
    // Out-of-range values are clamped: 1.3 shows as 1 and -0.2 as 0.
    m_progress = qBound<qreal>(0, value, 1);
    set(Progress, status, true);
}

void Toast::showToast(Kind kind, const QString &text, bool mask)
{
    m_toastMasked = mask;
    set(kind, text, mask || m_waitingLoading.has_value());
    m_timer.start(toastMs);
}

void Toast::showMessage(const QString &text, bool mask)
{
    showToast(Message, text, mask);
}

void Toast::showMessageFor(const QString &text, int ms)
{
    set(Message, text, false);
    // Uses `ms` instead of toastMs, with the mask off.
    m_timer.start(ms);
}

void Toast::showSuccess(const QString &text)
{
    showToast(Success, text, false);
}

void Toast::showError(const QString &text)
{
    showToast(Error, text, false);
}

void Toast::dismissLoading()
{
    // A toast that replaced the indicator keeps its full time.
    if (m_waitingLoading) {
        // The timer keeps running, so the toast finishes its time under its own mask.
        m_waitingLoading.reset();
        set(m_kind, m_text, m_toastMasked);
    } else if (m_kind == Loading || m_kind == Progress)
        set(None, {}, false, true);
}

void Toast::abandonProgress()
{
    // Outside Progress nothing changes and no signal is sent.
    if (m_kind != Progress)
        return;
    set(None, {}, false);
    emit progressAbandoned();
}
