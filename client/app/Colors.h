#pragma once

#include <QColor>
#include <QString>

// "252525" -> opaque colour; "#252525" alike; eight digits are alpha, red, green, blue.
// Text that is not a hexadecimal colour gives an invalid QColor.
QColor colorFromHex(const QString &hex);
