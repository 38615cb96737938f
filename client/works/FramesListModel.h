#pragma once

#include "KeyedListModel.h"

#include <QtQmlIntegration/qqmlintegration.h>

// The storyboard rows, following AppModel.workFrames (deleted frames included), applied row
// by row like the works list.
class FramesListModel : public KeyedListModel
{
    Q_OBJECT
    QML_ELEMENT

public:
    enum Role {
        FrameRole = Qt::UserRole + 1,
        DetailIdRole,
        PictureRole,
        IndexLabelRole,
        IsNewRole,
        DeletedRole,
        TextRole,
        RepairTextRole,
    };

    explicit FramesListModel(QObject *parent = nullptr);

    QHash<int, QByteArray> roleNames() const override;

    // The picture a frame shows: the chosen one when is_select is 1, else the first painted one.
    static QString shownPicture(const QVariantMap &frame);
    static bool isDeleted(const QVariantMap &frame);
    static bool flag(const QVariantMap &frame, const char *key);

protected:
    QVariant value(const QVariantMap &item, int role) const override;
};
