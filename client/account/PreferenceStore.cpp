/*
 * Keeps text and boolean preferences in an INI file through QSettings. Each setter syncs to disk
 * at once and then tightens the file's permissions back to owner-only. open lazily builds the
 * process-wide store under a mutex, owned by the application object. Readers tell an absent key
 * apart from an empty value: text gives nullopt, while textOr and boolean fall back.
 */
#include "PreferenceStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

namespace {
// Serialises open() so that two threads calling it first end up with a single store.
QMutex g_openLock;
} // namespace

PreferenceStore::PreferenceStore(const QString &filePath, QObject *parent)
    : QObject(parent)
{
    const QFileInfo info(filePath);
    // The directory is made and restricted to its owner before the file inside it exists.
    QDir().mkpath(info.absolutePath());
    QFile::setPermissions(info.absolutePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Create the file for the user alone before anything secret can be written into it.
    if (!info.exists()) {
        // An empty file is created so the permission change below applies before QSettings writes
        // anything into it.
        QFile file(filePath);
        if (file.open(QIODevice::WriteOnly))
            file.close();
    }
    // Applied to new and existing files alike, so a looser mode left on an old file is tightened
    // as well.
    QFile::setPermissions(filePath, QFile::ReadOwner | QFile::WriteOwner);
    m_settings = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
}

PreferenceStore *PreferenceStore::open()
{
    QMutexLocker lock(&g_openLock);
    // The new store is parented to the application object, which owns and deletes it; the call
    // then returns it through current().
    if (!current())
        new PreferenceStore(defaultFilePath(), QCoreApplication::instance());
    return current();
}

QString PreferenceStore::defaultFilePath()
{
    // A non-empty QIRVO_PREFERENCES_FILE wins; an unset or empty variable falls back to the config
    // location.
    const QString chosen = qEnvironmentVariable("QIRVO_PREFERENCES_FILE");
    if (!chosen.isEmpty())
        return chosen;
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)
        + QStringLiteral("/preferences.ini");
}

std::optional<QString> PreferenceStore::text(const QString &key) const
{
    const QVariant value = m_settings->value(key);
    // An absent key gives nullopt, while a key stored with an empty text gives an empty string.
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

bool PreferenceStore::boolean(const QString &key, bool fallback) const
{
    return m_settings->value(key, fallback).toBool();
}

bool PreferenceStore::contains(const QString &key) const
{
    return m_settings->contains(key);
}

void PreferenceStore::setText(const QString &key, const QString &value)
{
    m_settings->setValue(key, value);
    write();
}

void PreferenceStore::setBoolean(const QString &key, bool value)
{
    m_settings->setValue(key, value);
    write();
}

void PreferenceStore::remove(const QString &key)
{
    m_settings->remove(key);
    write();
}

void PreferenceStore::write()
{
    // sync() writes at once, so each setter reaches the disk; the permissions are set again in
    // case the write replaced the file.
    m_settings->sync();
    QFile::setPermissions(m_settings->fileName(), QFile::ReadOwner | QFile::WriteOwner);
}
