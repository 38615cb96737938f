#include "SensitiveWords.h"

#include <QFile>

SensitiveWords::SensitiveWords()
{
    QFile file(QStringLiteral(":/seed/sensitive_words.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QString word = line.trimmed();
        if (!word.isEmpty() && !word.startsWith(QLatin1Char('#')))
            m_words << word;
    }
}

SensitiveWords::SensitiveWords(const QStringList &words)
    : m_words(words)
{ }

QStringList SensitiveWords::find(const QString &text) const
{
    QStringList found;
    for (const QString &word : m_words) {
        if (text.contains(word, Qt::CaseInsensitive))
            found << word;
    }
    return found;
}
