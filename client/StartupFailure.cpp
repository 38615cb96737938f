#include "StartupFailure.h"

#include <QCoreApplication>

#if defined(Q_OS_WIN)
#include <windows.h>
#else
#include <cstdio>
#endif

void reportStartupFailure(const QString &text)
{
#if defined(Q_OS_WIN)
    const QString title = QCoreApplication::applicationName();
    MessageBoxW(nullptr, reinterpret_cast<const wchar_t *>(text.utf16()),
        reinterpret_cast<const wchar_t *>(title.utf16()), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
#else
    const QByteArray rule(80, '-');
    std::fprintf(stderr, "%s\n%s\n%s\n", rule.constData(), qPrintable(text), rule.constData());
    std::fflush(stderr);
#endif
}
