#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQmlIntegration/qqmlintegration.h>

class Timer;

// The subtitle text of one frame being edited: the 150-unit limit, paste and clear, the save
// ("提交": the sensitive-word check, then the text), and the words marked while typing: once
// the text has rested for 800 ms it is checked, one check at a time, and only the reply for
// the text as it still stands marks words.
class FrameTextEditor : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(FrameTextEditorController)

    // The frame, by its detail_id as text; its record is taken from AppModel.workFrames and
    // its text becomes the text being edited.
    Q_PROPERTY(QString detailId READ detailId WRITE setDetailId NOTIFY frameChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(int maxLength READ maxLength CONSTANT)
    // "<length>/150".
    Q_PROPERTY(QString counterText READ counterText NOTIFY textChanged)
    // The words of the last check of the text as it stands.
    Q_PROPERTY(QStringList flaggedWords READ flaggedWords NOTIFY flaggedWordsChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    static constexpr int checkDelayMs = 800;

    explicit FrameTextEditor(QObject *parent = nullptr);

    // Fits an edit of the field into the limit: what the edit inserted is cut to the room left
    // (typing at the limit inserts nothing), never splitting a surrogate pair.
    struct Fitted
    {
        QString text;
        int cursor = 0;
    };
    static Fitted fit(const QString &before, const QString &after, int maxLength);
    // The words of a check reply's data, in order, from every element that has a words list.
    static QStringList wordsOf(const QVariantMap &reply);
    static QString wordsMessage(const QStringList &words);

    QString detailId() const { return m_detailId; }
    void setDetailId(const QString &id);
    QString text() const { return m_text; }
    void setText(const QString &text);
    int maxLength() const;
    QString counterText() const;
    QStringList flaggedWords() const { return m_flagged; }
    bool busy() const { return m_busy; }

    // The field changed to `fieldText`; returns the cursor position the field should take when
    // the text had to be fitted (text() then differs from `fieldText`).
    Q_INVOKABLE int edit(const QString &fieldText, int cursor);
    // "粘贴": the clipboard's text appended, the whole cut to the limit; nothing for an empty clipboard.
    Q_INVOKABLE bool paste();
    // "清空".
    Q_INVOKABLE void clear();
    // "提交".
    Q_INVOKABLE void saveFrameText();

signals:
    void frameChanged();
    void textChanged();
    void flaggedWordsChanged();
    void busyChanged();
    // The text was saved: the editor closes.
    void saved();

private:
    void setBusy(bool busy);
    void setFlagged(const QStringList &words);
    void checkWhileTyping();

    QString m_detailId;
    QVariantMap m_frame;
    QString m_text;
    QStringList m_flagged;
    bool m_busy = false;

    Timer *m_restTimer;
    // The text last sent for a check while typing (at first the frame's own text, which needs none).
    QString m_lastChecked;
    bool m_checking = false;
    bool m_checkWaiting = false;
};
