#pragma once

#include "QmlSingleton.h"

#include <QObject>
#include <QSettings>
#include <QString>

#include <memory>
#include <optional>

// The small persistent store of texts and booleans ("token", "userInfo", "iosAppReview",
// "environmentType", "isHiddenFixFaceAlert"). The file is readable by the user alone.
// Process-wide like the other shared objects: start-up builds one on defaultFilePath() and owns
// it; the newest one built is the one opened() gives.
class PreferenceStore : public QObject, public ProcessWide<PreferenceStore>
{
    Q_OBJECT
public:
    explicit PreferenceStore(const QString &filePath, QObject *parent = nullptr);

    // The process-wide store; when none was built yet, one on defaultFilePath(), owned by the
    // application object (serialised: concurrent first calls get one instance).
    // QIRVO_PREFERENCES_FILE names another file.
    static PreferenceStore *open();
    // The process-wide store, or nullptr when none was built.
    static PreferenceStore *opened() { return current(); }

    static QString defaultFilePath();

    std::optional<QString> text(const QString &key) const;
    QString textOr(const QString &key, const QString &fallback = {}) const
    {
        return text(key).value_or(fallback);
    }
    bool boolean(const QString &key, bool fallback = false) const;
    bool contains(const QString &key) const;

    void setText(const QString &key, const QString &value);
    void setBoolean(const QString &key, bool value);
    void remove(const QString &key);

    QString filePath() const { return m_settings->fileName(); }

private:
    void write();

    std::unique_ptr<QSettings> m_settings;
};
