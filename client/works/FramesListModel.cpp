#include "FramesListModel.h"

#include "AppModel.h"
#include "Envelope.h"
#include "FrameFields.h"

FramesListModel::FramesListModel(QObject *parent)
    : KeyedListModel(QStringLiteral("detail_id"), parent)
{
    AppModel *model = AppModel::instance();
    connect(model, &AppModel::workFramesChanged, this, [this, model] { apply(model->workFrames()); });
    apply(model->workFrames());
}

QHash<int, QByteArray> FramesListModel::roleNames() const
{
    // No role hands QML the record: its ids would become JavaScript numbers there.
    return {{DetailIdRole, "detailId"}, {PictureRole, "picture"}, {IndexLabelRole, "indexLabel"},
        {IsNewRole, "isNew"}, {DeletedRole, "deleted"}, {TextRole, "text"}, {RepairTextRole, "repairText"}};
}

bool FramesListModel::flag(const QVariantMap &frame, const char *key)
{
    return FrameFields::flag(frame, key);
}

bool FramesListModel::isDeleted(const QVariantMap &frame)
{
    return FrameFields::isDeleted(frame);
}

QString FramesListModel::shownPicture(const QVariantMap &frame)
{
    return FrameFields::shownPicture(frame);
}

QVariant FramesListModel::value(const QVariantMap &frame, int role) const
{
    switch (role) {
    case FrameRole:
        return frame;
    case DetailIdRole:
        return Envelope::idText(frame.value(QStringLiteral("detail_id")));
    case PictureRole:
        return shownPicture(frame);
    case IndexLabelRole:
        return frame.value(QStringLiteral("text_index_str")).toString();
    case IsNewRole:
        return flag(frame, "is_new");
    case DeletedRole:
        return isDeleted(frame);
    case TextRole:
        return frame.value(QStringLiteral("text")).toString();
    case RepairTextRole:
        return flag(frame, "is_repair") ? frame.value(QStringLiteral("repair_str")).toString() : QString();
    default:
        return {};
    }
}
