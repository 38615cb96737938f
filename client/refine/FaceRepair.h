#pragma once

#include "JsonFields.h"

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQmlIntegration/qqmlintegration.h>

// A repair of a frame's picture ("面部修复", or the scene repaint that no control starts yet):
// the request of the dialog's "确认".
class FaceRepair : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // The frame, by its detail_id as text; its record is taken from AppModel.workFrames.
    Q_PROPERTY(QString detailId READ detailId WRITE setDetailId NOTIFY frameChanged)
    // The RepairKind: "repaintFace" or "repaint".
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(QString kindName READ kindName NOTIFY kindChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    explicit FaceRepair(QObject *parent = nullptr);

    // The name shown and the set_type sent for a RepairKind; "" for an unknown kind.
    static QString kindNameOf(const QString &kind);
    static QString setTypeOf(const QString &kind);
    static JsonFields body(const QVariantMap &frame, const QString &kind);

    QString detailId() const { return m_detailId; }
    void setDetailId(const QString &id);
    QVariantMap frame() const;
    QString kind() const { return m_kind; }
    void setKind(const QString &kind);
    QString kindName() const { return kindNameOf(m_kind); }
    bool busy() const { return m_busy; }

    Q_INVOKABLE void startRepair();

signals:
    void frameChanged();
    void kindChanged();
    void busyChanged();
    // The service took the repair: the dialog closes and the candidates open.
    void accepted();

private:
    QString m_detailId;
    QString m_kind = QStringLiteral("repaintFace");
    bool m_busy = false;
};
