#include "AppGlobals.h"

#include "Colors.h"
#include "Scaling.h"

#include <QJSEngine>

AppGlobals::AppGlobals()
    : pageBackground(::colorFromHex(QStringLiteral("252525")))
{
}

AppGlobals *AppGlobals::instance()
{
    static AppGlobals globals;
    return &globals;
}

AppGlobals *AppGlobals::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}

namespace {
// Desktop windows have no system insets; phone builds read them from the platform here.
int systemInset(bool)
{
    return 0;
}
} // namespace

int AppGlobals::statusBarHeight()
{
    if (m_statusBarHeight == 0)
        m_statusBarHeight = systemInset(true);
    return m_statusBarHeight;
}

int AppGlobals::bottomInset()
{
    if (m_bottomInset == 0)
        m_bottomInset = systemInset(false);
    return m_bottomInset;
}

QColor AppGlobals::colorFromHex(const QString &hex) const
{
    return ::colorFromHex(hex);
}

bool AppGlobals::isDesktop() const
{
    return Scaling::isDesktop();
}
