/*
 * Parses hex colour text into an ARGB number, adding "ff" for six digits: "#252525" becomes
 * "ff252525", which is opaque.
 */
#include "Colors.h"

QColor colorFromHex(const QString &hex)
{
    QString buffer;
    if (hex.size() == 6 || hex.size() == 7)
        buffer += QLatin1String("ff");
    buffer += QString(hex).remove(QLatin1Char('#'));
    if (buffer.isEmpty() || buffer.size() > 8)
        return {};
    bool ok = false;
    const uint argb = buffer.toUInt(&ok, 16);
    return ok ? QColor::fromRgba(argb) : QColor();
}
