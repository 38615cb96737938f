#include "AppGlobals.h"

#include "Colors.h"
#include "Scaling.h"

AppGlobals::AppGlobals(QObject *parent)
    : QObject(parent)
    , pageBackground(::colorFromHex(QStringLiteral("252525")))
{ }

// A desktop window has no system insets; the phone builds read them from the platform.
int AppGlobals::statusBarHeight() const
{
    return 0;
}

int AppGlobals::bottomInset() const
{
    return 0;
}

QColor AppGlobals::colorFromHex(const QString &hex) const
{
    return ::colorFromHex(hex);
}

bool AppGlobals::isDesktop() const
{
    return Scaling::isDesktop();
}
