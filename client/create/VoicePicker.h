#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQmlIntegration/qqmlintegration.h>

// The voice sheet's rules for one opening: the voice chosen in the sheet, the speed with
// its one-decimal label (written back to the voice entry at once), the audition, "确定".
class VoicePicker : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // One map per voice card: id, name, avatar, none (the no-narration card).
    Q_PROPERTY(QVariantList cards READ cards NOTIFY cardsChanged)
    Q_PROPERTY(QString chosenId READ chosenId NOTIFY voiceChanged)
    Q_PROPERTY(double speed READ speed NOTIFY voiceChanged)
    Q_PROPERTY(QString speedLabel READ speedLabel NOTIFY voiceChanged)

public:
    static constexpr double minimumSpeed = 0.6;
    static constexpr double maximumSpeed = 2.5;

    explicit VoicePicker(QObject *parent = nullptr);
    ~VoicePicker() override;

    QVariantList cards() const { return m_cards; }
    QString chosenId() const;
    QVariantMap voice() const { return m_voice; }
    double speed() const { return m_speed; }
    QString speedLabel() const { return m_speedLabel; }

    // The sheet opens: it starts from the selected voice.
    Q_INVOKABLE void open();
    Q_INVOKABLE void choose(int index);
    // A slider event ("onChangeStart : ", "onChanged : ", "onChangeEnd : " are logged).
    Q_INVOKABLE void slide(const QString &event, double value);
    void setSpeed(double value);
    Q_INVOKABLE void audition();
    // "确定": the sheet's voice becomes the selected voice.
    Q_INVOKABLE void confirm();
    // The sheet closes: an audition it started stops.
    Q_INVOKABLE void close();

signals:
    void cardsChanged();
    void voiceChanged();

private:
    void takeVoice(const QVariantMap &voice);
    // Redraws the cards only when what they show changed (not for a speed change).
    void refreshCards();

    QVariantList m_cards;
    QVariantMap m_voice;
    double m_speed = 1.0;
    QString m_speedLabel;
    bool m_startedSample = false;
};
