#pragma once

#include "KeyedListModel.h"

#include <QtQmlIntegration/qqmlintegration.h>

class CoverCache;

// The rows of the works list, following AppModel.works: each new list is applied row by row,
// so unchanged rows keep their delegates. Covers come from a disk cache and arrive later.
class WorksListModel : public KeyedListModel
{
    Q_OBJECT
    QML_ELEMENT

    // Where covers are kept; the user's cache folder unless set.
    Q_PROPERTY(QString coverFolder READ coverFolder WRITE setCoverFolder NOTIFY coverFolderChanged)

public:
    enum Role {
        WorkRole = Qt::UserRole + 1,
        WorkIdRole,
        StatusLineRole,
        PlaceholderRole,
        FailedRole,
        CoverSourceRole,
        TextRole,
        CreatedAtRole,
    };

    explicit WorksListModel(QObject *parent = nullptr);
    ~WorksListModel() override;

    QHash<int, QByteArray> roleNames() const override;

    QString coverFolder() const;
    void setCoverFolder(const QString &folder);

signals:
    void coverFolderChanged();

protected:
    QVariant value(const QVariantMap &item, int role) const override;

private:
    void useCache(const QString &folder);

    CoverCache *m_covers = nullptr;
};
