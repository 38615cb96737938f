#pragma once

#include "Clock.h"
#include "QmlSingleton.h"

#include <QObject>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>

#include <optional>

class QQmlEngine;

// The one overlay above every page: the loading indicator on its dark mask, a progress
// indicator, and 2-second toasts. A new toast replaces the one shown. A toast keeps its full
// time even when a loading indicator is asked for meanwhile: the mask goes up at once and the
// indicator follows when the toast's time is over, unless it was dismissed before.
class Toast : public QObject, public ProcessWide<Toast>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(Kind kind READ kind NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(bool masked READ masked NOTIFY changed)
    Q_PROPERTY(qreal progress READ progress NOTIFY changed)
    // True while the last change was dismissLoading(): only that hide is animated.
    Q_PROPERTY(bool fading READ fading NOTIFY changed)

public:
    enum Kind { None, Loading, Progress, Message, Success, Error };
    Q_ENUM(Kind)

    static constexpr int toastMs = 2000;

    // Not default-constructible, so that QML takes the process-wide instance from create().
    explicit Toast(QObject *parent);
    static Toast *create(QQmlEngine *, QJSEngine *) { return qmlSingleton(instance()); }

    Kind kind() const { return m_kind; }
    QString text() const { return m_text; }
    bool masked() const { return m_masked; }
    qreal progress() const { return m_progress; }
    bool fading() const { return m_fading; }
    // Whether a loading indicator is up, or waiting behind a toast for its turn.
    bool isLoading() const { return m_kind == Loading || m_waitingLoading.has_value(); }

    // `text` replaces the indicator's usual "loading..." (face repair says "生成中").
    Q_INVOKABLE void showLoading(const QString &text = QStringLiteral("loading..."));
    // Progress of a download, 0..1, on the dark mask until dismissLoading().
    Q_INVOKABLE void showProgress(qreal value, const QString &status);
    Q_INVOKABLE void showMessage(const QString &text, bool mask = false);
    // A message that needs longer than toastMs to be read and used (a code to type).
    void showMessageFor(const QString &text, int ms);
    Q_INVOKABLE void showSuccess(const QString &text);
    Q_INVOKABLE void showError(const QString &text);
    Q_INVOKABLE void dismissLoading();
    // Esc under the progress overlay: the overlay goes at once and whoever runs the download
    // hears progressAbandoned() and stops it. Does nothing while no progress shows.
    Q_INVOKABLE void abandonProgress();

signals:
    void changed();
    void progressAbandoned();

private:
    void set(Kind kind, const QString &text, bool masked, bool fading = false);
    void showToast(Kind kind, const QString &text, bool mask);

    Kind m_kind = None;
    QString m_text;
    bool m_masked = false;
    // The toast's own mask, and the indicator waiting behind it.
    bool m_toastMasked = false;
    std::optional<QString> m_waitingLoading;
    bool m_fading = false;
    qreal m_progress = 0;
    Timer m_timer;
};
