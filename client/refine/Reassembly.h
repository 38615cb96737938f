#pragma once

#include "JsonFields.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQmlIntegration/qqmlintegration.h>

// "合成视频": the work's video assembled again from the frames not deleted, with the storyboard's
// options. No loading indicator; a second request while one is under way is not sent, and a
// toast says the first is still on its way.
class Reassembly : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    explicit Reassembly(QObject *parent = nullptr);

    static inline const QString underWayText = QStringLiteral("正在提交合成，请稍候");

    // bgm_id "0" for no music; the booleans as JSON booleans; work_id as the decimal text the
    // page holds (never a JavaScript number, which cannot hold every id).
    static JsonFields body(
        const QString &workId, bool withSubtitles, bool withDescription, const QString &musicId);

    bool busy() const { return m_busy; }

    // Whether the confirmation may open: not when every frame of AppModel.workFrames is
    // deleted (or there are none), which is said in a toast.
    Q_INVOKABLE bool mayAssemble();
    Q_INVOKABLE void submitReassembly(
        const QString &workId, bool withSubtitles, bool withDescription, const QString &musicId);

signals:
    void busyChanged();

private:
    bool m_busy = false;
};
