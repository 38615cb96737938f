#pragma once

#include <QSettings>
#include <QString>

#include <memory>
#include <optional>

// The small persistent store of texts and booleans ("token", "userInfo", "iosAppReview",
// "environmentType", "isHiddenFixFaceAlert"). The file is readable by the user alone.
class PreferenceStore
{
public:
    explicit PreferenceStore(const QString &filePath);

    // The process-wide store, opened on first call (serialised: concurrent first calls get
    // one instance). QIRVO_PREFERENCES_FILE names another file.
    static PreferenceStore *open();
    // The process-wide store if open() has run, else nullptr.
    static PreferenceStore *opened();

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
