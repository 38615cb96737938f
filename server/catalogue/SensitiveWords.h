#pragma once

#include <QString>
#include <QStringList>

// The list of words a text may not contain, read from the data file built into the program.
class SensitiveWords
{
public:
    SensitiveWords();
    explicit SensitiveWords(const QStringList &words);

    // The listed words found in the text, each once, in list order.
    QStringList find(const QString &text) const;
    qsizetype size() const { return m_words.size(); }

private:
    QStringList m_words;
};
