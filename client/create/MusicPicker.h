#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQmlIntegration/qqmlintegration.h>

class CreationSelection;

// The music sheet's rules for one opening: the track list with the no-music row in front,
// the track previewed (playingIndex, -1 for none), the track in use, the headline and chip.
// The choice is CreationSelection.bgm; every change is reported through chosen(bgmId).
class MusicPicker : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // The id to mark as used when the list arrives; "" matches nothing.
    Q_PROPERTY(QString initialBgmId READ initialBgmId WRITE setInitialBgmId NOTIFY initialBgmIdChanged)
    // One map per row: id, name, duration ("3:05"), icon, url, none (the no-music row).
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(int playingIndex READ playingIndex NOTIFY playingIndexChanged)
    Q_PROPERTY(QString bgmId READ bgmId NOTIFY selectionChanged)
    Q_PROPERTY(QString headline READ headline NOTIFY selectionChanged)
    Q_PROPERTY(bool chipVisible READ chipVisible NOTIFY selectionChanged)
    Q_PROPERTY(QString chipText READ chipText NOTIFY selectionChanged)

public:
    explicit MusicPicker(QObject *parent = nullptr);
    ~MusicPicker() override;

    QString initialBgmId() const { return m_initialBgmId; }
    void setInitialBgmId(const QString &id);
    QVariantList rows() const { return m_rows; }
    QVariantList tracks() const { return m_tracks; }
    int playingIndex() const { return m_playingIndex; }
    QString bgmId() const;
    QString headline() const;
    bool chipVisible() const;
    QString chipText() const;

    // Asks the service for the music library (shows the loading indicator).
    Q_INVOKABLE void load();
    // Shows `tracks` (the library as the service sent it): the no-music row goes in front and
    // the first track whose id is initialBgmId becomes the choice.
    Q_INVOKABLE void setTracks(const QVariantList &tracks);
    // The play mark of a row: starts its sample, or stops it when it is the one playing.
    Q_INVOKABLE void togglePreview(int row);
    // The use button of a row.
    Q_INVOKABLE void use(int row);
    // The chip: no music chosen any more.
    Q_INVOKABLE void clearChoice();
    // The sheet closes: a sample it started stops.
    Q_INVOKABLE void close();

    // Whole minutes, ":" and two-digit seconds (185 -> "3:05"); "" when not a number.
    static QString durationText(const QVariant &seconds);

signals:
    void initialBgmIdChanged();
    void rowsChanged();
    void playingIndexChanged();
    void selectionChanged();
    void chosen(const QString &bgmId);

private:
    void setPlayingIndex(int index);
    CreationSelection *selection() const;

    QString m_initialBgmId;
    QVariantList m_tracks;
    QVariantList m_rows;
    int m_playingIndex = -1;
    bool m_startedPreview = false;
};
