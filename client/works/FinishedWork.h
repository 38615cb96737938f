#pragma once

#include <QObject>
#include <QSize>
#include <QVariantMap>
#include <QtQmlIntegration/qqmlintegration.h>

class FileSaver;

// The finished work page: play, refinement, save-or-open of the video with the one-time
// refinement prompt, and copying the opening text.
class FinishedWork : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QVariantMap work READ work WRITE setWork NOTIFY workChanged)
    // The page names its work by its id as decimal text; the record is taken from AppModel.works.
    Q_PROPERTY(QString workId READ workId WRITE setWorkId NOTIFY workChanged)
    Q_PROPERTY(QString saveLabel READ saveLabel NOTIFY saveLabelChanged)
    // False until the refinement prompt has been shown or refinement opened, ever.
    Q_PROPERTY(bool promptSeen READ promptSeen NOTIFY promptSeenChanged)
    Q_PROPERTY(QSize coverSize READ coverSize CONSTANT)
    Q_PROPERTY(bool hasDescription READ hasDescription NOTIFY workChanged)
    Q_PROPERTY(QString videoFilePath READ videoFilePath NOTIFY workChanged)

public:
    static inline const QString promptKey = QStringLiteral("isHiddenFixFaceAlert");

    explicit FinishedWork(QObject *parent = nullptr);

    QVariantMap work() const { return m_work; }
    void setWork(const QVariantMap &work);
    QString workId() const;
    void setWorkId(const QString &workId);
    QString saveLabel() const;
    bool promptSeen() const { return m_promptSeen; }
    QSize coverSize() const;
    bool hasDescription() const;
    QString videoFilePath() const;

    Q_INVOKABLE bool updateSaveLabel();
    // The cover: the video page, or "视频链接为空".
    Q_INVOKABLE void play();
    // "二次精修" and the prompt's "去二次精修".
    Q_INVOKABLE void openRefinement();
    // The save button: the prompt the first time ever, then open the day folder or download.
    Q_INVOKABLE void save();
    // The prompt's "继续保存": downloads even when the file is there.
    Q_INVOKABLE void continueSaving();
    Q_INVOKABLE void copyText();

signals:
    void workChanged();
    void saveLabelChanged();
    void promptSeenChanged();
    void promptRequested();

private:
    bool readPromptSeen();
    void markPromptSeen();

    QVariantMap m_work;
    bool m_promptSeen = false;
    FileSaver *m_saver;
};
