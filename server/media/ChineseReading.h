#pragma once

#include <QString>
#include <QStringView>

// Numbers and common Latin abbreviations in a Chinese sentence, written out as a Mandarin reader
// says them: "2026年" as 二〇二六年, "3.5" as 三点五, "50%" as 百分之五十, "5km" as 五公里. The
// speech synthesizer's Mandarin voice would read digits and Latin letters one by one in English.
class ChineseReading
{
public:
    // How many characters of `text` from `from` on make one number with what belongs to it (a
    // minus sign, a decimal part, thousands separators, a time, a date, a fraction, a range, a
    // percent sign, a unit); 0 when no number starts there. `spoken` receives its reading. ASCII
    // digits only (fold full-width ones first).
    static qsizetype readNumberAt(const QString &text, qsizetype from, QString *spoken);

    // A Latin word or abbreviation with a Chinese reading (vs, etc, No.), or an empty text.
    static QString abbreviation(QStringView word);

    // A whole number as counted: 115 as 一百一十五, 10 as 十, 2026 as 两千零二十六.
    static QString cardinal(QStringView digits);
    // Digit by digit, as years, telephone numbers and codes are read: 2026 as 二〇二六.
    static QString digitByDigit(QStringView digits);
};
