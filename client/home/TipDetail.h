#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQmlIntegration/qqmlintegration.h>

class FileSaver;

// The floating tip's page: the official account's QR picture saved as picture/qrcode.png
// below the download folder, then that folder opened.
class TipDetail : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantMap tip READ tip WRITE setTip NOTIFY tipChanged)
    Q_PROPERTY(QString buttonLabel READ buttonLabel NOTIFY buttonLabelChanged)
    Q_PROPERTY(QString filePath READ filePath NOTIFY tipChanged)

public:
    static inline const QString saveText = QStringLiteral("点击保存公众号二维码");
    static inline const QString openText = QStringLiteral("打开文件夹");
    static inline const QString fileName = QStringLiteral("qrcode.png");

    explicit TipDetail(QObject *parent = nullptr);

    QVariantMap tip() const { return m_tip; }
    void setTip(const QVariantMap &tip);
    // "" until the file has been looked for.
    QString buttonLabel() const { return m_label; }
    QString filePath() const;

    // Looks for the saved file and sets the label from it; returns whether it is there.
    Q_INVOKABLE bool checkFile();
    // Opens the folder when the file is there, otherwise downloads it.
    Q_INVOKABLE void saveOrOpen();

signals:
    void tipChanged();
    void buttonLabelChanged();
    void downloadFinished(bool ok);

private:
    QVariantMap m_tip;
    QString m_label;
    FileSaver *m_saver;
};
