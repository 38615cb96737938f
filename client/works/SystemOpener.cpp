#include "SystemOpener.h"

#include "WorksLogging.h"

#include <QDir>
#include <QFileInfo>

#if defined(Q_OS_WIN)
#include <qt_windows.h>
#include <shellapi.h>
#else
#include <QProcess>
#endif

bool openWithSystem(const QString &path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;
#if defined(Q_OS_WIN)
    const std::wstring native = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()).toStdWString();
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", native.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
#else
#if defined(Q_OS_MACOS)
    const QString program = QStringLiteral("open");
#else
    const QString program = QStringLiteral("xdg-open");
#endif
    const bool started = QProcess::startDetached(program, {QFileInfo(path).absoluteFilePath()});
    if (!started)
        qCWarning(lcWorks) << "could not start" << program;
    return started;
#endif
}
