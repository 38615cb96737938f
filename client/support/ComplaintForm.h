#pragma once

#include <QObject>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>

#include <optional>

// The complaint form's rules: both fields filled (the complaint first), then one request.
// Nothing is kept: a new form starts empty.
class ComplaintForm : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString content READ content WRITE setContent NOTIFY contentChanged)
    Q_PROPERTY(QString contact READ contact WRITE setContact NOTIFY contactChanged)

public:
    explicit ComplaintForm(QObject *parent = nullptr);

    QString content() const { return m_content; }
    void setContent(const QString &text);
    QString contact() const { return m_contact; }
    void setContact(const QString &text);

    // The refusal shown for these texts, or nothing when they may be sent. Only a text of
    // length 0 counts as empty: spaces are a complaint.
    static std::optional<QString> refusal(const QString &content, const QString &contact);

    Q_INVOKABLE void submit();

signals:
    void contentChanged();
    void contactChanged();
    // The service took the complaint: the page closes.
    void accepted();

private:
    QString m_content;
    QString m_contact;
    // A second Enter while the first request runs sends nothing.
    bool m_sending = false;
};
