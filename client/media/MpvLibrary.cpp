#include "MpvLibrary.h"

#include <QLibrary>

MpvLibrary::MpvLibrary(QObject *parent)
    : QObject(parent)
{ }

bool MpvLibrary::loadOnce()
{
    if (m_loaded)
        return true;
    QLibrary &lib = m_library;
    const QString chosen = qEnvironmentVariable("QIRVO_MPV_LIBRARY");
    if (!chosen.isEmpty()) {
        lib.setFileName(chosen);
    } else {
#if defined(Q_OS_WIN)
        // Looked for next to the executable, then on the search path.
        lib.setFileName(QStringLiteral("libmpv-2"));
#else
        lib.setFileNameAndVersion(QStringLiteral("mpv"), 2);
#endif
    }
#if !defined(__SANITIZE_ADDRESS__)
    // libmpv brings some two hundred libraries of its own, and binding each of their symbols
    // searches every library the program has loaded before its own: a third of the load goes
    // on looking through Qt. Searching their own libraries first finds the same functions
    // sooner. (AddressSanitizer cannot follow a library loaded this way.)
    lib.setLoadHints(QLibrary::DeepBindHint);
#endif
    if (!lib.load()) {
        m_error = lib.errorString();
        return false;
    }
    if (!lib.resolve("mpv_client_api_version")) {
        m_error = QStringLiteral("%1 is not libmpv (no mpv_client_api_version)").arg(lib.fileName());
        lib.unload();
        return false;
    }
    m_loaded = true;
    return true;
}

QString MpvLibrary::installHint()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("Place libmpv-2.dll next to qirvo.exe.");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("Install it with: brew install mpv");
#else
    return QStringLiteral("Install it with: sudo apt-get install libmpv2");
#endif
}

void *MpvLibrary::resolve(const char *symbol)
{
    MpvLibrary *library = instance();
    return library->m_loaded ? reinterpret_cast<void *>(library->m_library.resolve(symbol)) : nullptr;
}
