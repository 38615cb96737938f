/*
 * Presents AppModel's works as rows keyed by work_id, applying the whole list at construction and
 * on each worksChanged. Each role is computed from the stored record when asked: status line,
 * placeholder and failure badge from WorkStatus::viewOf, the id as text through Envelope::idText,
 * and the cover as a local source from a CoverCache. When the cache reports a cover ready, or the
 * cover folder changes, only the cover role of the affected rows is announced again.
 */
#include "WorksListModel.h"

#include "AppModel.h"
#include "CoverCache.h"
#include "Envelope.h"
#include "WorkStatus.h"

WorksListModel::WorksListModel(QObject *parent)
    : KeyedListModel(QStringLiteral("work_id"), parent)
{
    // value() uses m_covers without a null check, so the cache is created before the first apply.
    useCache(CoverCache::defaultFolder());
    AppModel *model = AppModel::instance();
    connect(model, &AppModel::worksChanged, this, [this, model] { apply(model->works()); });
    apply(model->works());
}

WorksListModel::~WorksListModel() = default;

QHash<int, QByteArray> WorksListModel::roleNames() const
{
    // No role hands QML the record: its ids would become JavaScript numbers there.
    return {{WorkIdRole, "workId"}, {StatusLineRole, "statusLine"}, {PlaceholderRole, "placeholder"},
        {FailedRole, "failed"}, {CoverSourceRole, "coverSource"}, {TextRole, "text"},
        {CreatedAtRole, "createdAt"}};
}

QString WorksListModel::coverFolder() const
{
    return m_covers->folder();
}

void WorksListModel::setCoverFolder(const QString &folder)
{
    if (folder == coverFolder())
        return;
    useCache(folder);
    // Any row's cover may point into the old folder, so the cover role of every row is announced
    // again.
    rolesChangedWhere([](const QVariantMap &) { return true; }, {CoverSourceRole});
    emit coverFolderChanged();
}

void WorksListModel::useCache(const QString &folder)
{
    // Deleting the old cache also drops its connection to ready, so covers it was still fetching
    // no longer touch the rows.
    delete m_covers;
    m_covers = new CoverCache(folder, this);
    connect(m_covers, &CoverCache::ready, this, [this](const QString &url) {
        rolesChangedWhere(
            [&url](const QVariantMap &work) {
                // Every row with this cover URL is refreshed, so works that share one cover all
                // update at once.
                return work.value(QStringLiteral("video_cover_url")).toString() == url;
            },
            {CoverSourceRole});
    });
}

QVariant WorksListModel::value(const QVariantMap &work, int role) const
{
    auto text = [&work](const char *key) {
        const QVariant value = work.value(QLatin1String(key));
        // Only real strings count: a number or a missing field gives empty text, not its string
        // form.
        return value.typeId() == QMetaType::QString ? value.toString() : QString();
    };
    switch (role) {
    case WorkRole:
        return work;
    case WorkIdRole:
        return Envelope::idText(work.value(QStringLiteral("work_id")));
    case StatusLineRole:
        return WorkStatus::viewOf(work).line;
    case PlaceholderRole:
        return WorkStatus::viewOf(work).placeholder;
    case FailedRole:
        return WorkStatus::viewOf(work).failedBadge;
    case CoverSourceRole:
        return m_covers->localSource(text("video_cover_url"));
    case TextRole: {
        const QString description = text("description");
        // A row without a description falls back to first_text, e.g. description "" with
        // first_text "a" shows "a".
        return description.isEmpty() ? text("first_text") : description;
    }
    case CreatedAtRole:
        return text("created_at");
    default:
        return {};
    }
}
