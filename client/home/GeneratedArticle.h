#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQmlIntegration/qqmlintegration.h>

// The article the service writes from a filled-in template, shown as it arrives. Closing the
// page does not stop the exchange; what arrives afterwards goes nowhere.
class GeneratedArticle : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // [key, value] pairs in the order they are sent, "title" among them.
    Q_PROPERTY(QVariantList request READ request WRITE setRequest NOTIFY requestChanged)
    Q_PROPERTY(QString title READ title NOTIFY requestChanged)
    Q_PROPERTY(QString generated READ generated NOTIFY generatedChanged)
    Q_PROPERTY(bool done READ isDone NOTIFY doneChanged)
    Q_PROPERTY(bool failed READ hasFailed NOTIFY failedChanged)

public:
    static inline const QString copiedText = QStringLiteral("复制成功");
    static inline const QString failedText = QStringLiteral("文章生成失败，请稍后再试");
    static inline const QString cutShortText = QStringLiteral("文章没有写完，连接已断开");

    explicit GeneratedArticle(QObject *parent = nullptr);

    QVariantList request() const { return m_request; }
    void setRequest(const QVariantList &request);
    QString title() const;
    QString generated() const { return m_generated; }
    bool isDone() const { return m_done; }
    bool hasFailed() const { return m_failed; }

    // Sends the request without "title" and with "stream" 1.
    Q_INVOKABLE void start();
    // Puts the text as received (not as edited) on the clipboard.
    Q_INVOKABLE void copy();
    // The article box's text changed (typed, or streamed in).
    Q_INVOKABLE void noteEdited(const QString &text) const;

signals:
    void requestChanged();
    void generatedChanged();
    void doneChanged();
    void failedChanged();

private:
    void fail(const QString &message);

    QVariantList m_request;
    QString m_generated;
    bool m_done = false;
    bool m_failed = false;
};
