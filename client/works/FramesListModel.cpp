/*
 * Exposes AppModel's storyboard frames as a list model keyed by detail_id, and re-applies the
 * whole frame list each time AppModel reports a change. Each role is computed on read from the
 * frame's map. Integer flags count as true only when they equal 1, so a missing flag reads as
 * false.
 */
#include "FramesListModel.h"

#include "AppModel.h"
#include "Envelope.h"
#include "WorkStatus.h"

FramesListModel::FramesListModel(QObject *parent)
    : KeyedListModel(QStringLiteral("detail_id"), parent)
{
    AppModel *model = AppModel::instance();
    // The lambda re-applies on every later change; the call below fills rows for frames already
    // present.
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
    // A missing or non-integer value gives no integer, which never equals 1, so it reads as false.
    return WorkStatus::integer(frame.value(QLatin1String(key))) == 1;
}

bool FramesListModel::isDeleted(const QVariantMap &frame)
{
    return flag(frame, "is_delete");
}

QString FramesListModel::shownPicture(const QVariantMap &frame)
{
    return frame
        .value(
            flag(frame, "is_select") ? QStringLiteral("select_painting_url") : QStringLiteral("painting_url"))
        .toString();
}

QVariant FramesListModel::value(const QVariantMap &frame, int role) const
{
    switch (role) {
    // roleNames gives FrameRole no name, so only C++ callers can reach the record.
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
        // Empty text unless is_repair is 1.
        return flag(frame, "is_repair") ? frame.value(QStringLiteral("repair_str")).toString() : QString();
    default:
        return {};
    }
}
