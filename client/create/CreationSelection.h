#pragma once

#include "QmlSingleton.h"

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQmlIntegration/qqmlintegration.h>

class QQmlEngine;

// The user's current creation choices. One per process, kept across visits of the creation
// screen; start-up creates it, the creation screens, the pickers and the submission read it.
class CreationSelection : public QObject, public ProcessWide<CreationSelection>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QString styleId READ styleId WRITE setStyleId NOTIFY changed)
    Q_PROPERTY(QVariantMap voice READ voice WRITE setVoice NOTIFY changed)
    Q_PROPERTY(QVariantMap bgm READ bgm WRITE setBgm NOTIFY changed)
    Q_PROPERTY(QVariantMap size READ size WRITE setSize NOTIFY changed)
    Q_PROPERTY(bool subtitles READ subtitles WRITE setSubtitles NOTIFY changed)
    Q_PROPERTY(bool description READ description WRITE setDescription NOTIFY changed)
    Q_PROPERTY(QString commentatorId READ commentatorId NOTIFY changed)
    Q_PROPERTY(QString voiceSpeed READ voiceSpeed NOTIFY changed)
    Q_PROPERTY(QString bgmId READ bgmId NOTIFY changed)
    Q_PROPERTY(QString sizeId READ sizeId NOTIFY changed)

public:
    // Not default-constructible, so that QML takes the process-wide instance from create().
    explicit CreationSelection(QObject *parent);
    ~CreationSelection() override;

    // The newest selection built (start-up makes one); nullptr before that.
    static CreationSelection *instance() { return current(); }
    static CreationSelection *create(QQmlEngine *, QJSEngine *);

    QString styleId() const { return m_styleId; }
    void setStyleId(const QString &id);
    QVariantMap voice() const { return m_voice; }
    void setVoice(const QVariantMap &voice);
    QVariantMap bgm() const { return m_bgm; }
    void setBgm(const QVariantMap &track);
    QVariantMap size() const { return m_size; }
    void setSize(const QVariantMap &size);
    bool subtitles() const { return m_subtitles; }
    void setSubtitles(bool on);
    bool description() const { return m_description; }
    void setDescription(bool on);

    // Each the entry's value as decimal text, "" when the key is absent.
    QString commentatorId() const;
    QString voiceSpeed() const;
    QString bgmId() const;
    QString sizeId() const;

    // The id of the style or size card at `index` as decimal text ("" when there is none), read
    // from the catalogue here: an id handed to QML becomes a JavaScript number and may change.
    Q_INVOKABLE QString styleIdAt(int index) const;
    Q_INVOKABLE QString sizeIdAt(int index) const;
    // A style card: its id becomes the chosen style.
    Q_INVOKABLE void chooseStyle(int index);
    // A size card: its entry becomes the chosen size and the size list closes.
    Q_INVOKABLE void chooseSize(int index);

signals:
    void changed();

private:
    QString m_styleId = QStringLiteral("1");
    QVariantMap m_voice;
    QVariantMap m_bgm;
    QVariantMap m_size;
    bool m_subtitles = true;
    bool m_description = false;
};
