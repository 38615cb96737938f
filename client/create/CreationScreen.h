#pragma once

#include <QObject>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>

class CreationSelection;

// The creation screen's rules: the article with its length counter, paste and clear, the
// two requests sent on opening, the length limit and the checks of "下一步".
class CreationScreen : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString article READ article WRITE setArticle NOTIFY articleChanged)
    Q_PROPERTY(int length READ length NOTIFY articleChanged)
    Q_PROPERTY(QString counterText READ counterText NOTIFY articleChanged)

public:
    // The checks of "下一步", in the order they run.
    enum class Check { EmptyArticle, TooLong, NoStyle, NoVoice, NoMusic, NoSize, NoSpeed, Ready };
    Q_ENUM(Check)

    explicit CreationScreen(QObject *parent = nullptr);

    QString article() const { return m_article; }
    void setArticle(const QString &text);
    int length() const { return int(m_article.size()); }
    QString counterText() const;

    static Check firstFailingCheck(const QString &article, const CreationSelection &selection);
    // The toast of a failing check; "" for the length limit (a dialog) and for Ready.
    static QString checkMessage(Check check);

    // Sends the catalogue and tool requests; they share the loading indicator.
    Q_INVOKABLE void load();
    // Appends the clipboard's text at the end; offers the cut when the article is too long.
    // Returns whether anything was appended.
    Q_INVOKABLE bool paste();
    Q_INVOKABLE void clear();
    Q_INVOKABLE void truncate();
    Q_INVOKABLE void next();
    // "示例输出视频": the sample output video in the video page.
    Q_INVOKABLE void openSampleVideo();

signals:
    void articleChanged();
    void truncateOffered();
    void reviewRequested(const QString &text);

private:
    QString m_article;
};
