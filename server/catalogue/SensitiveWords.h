#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// The list of words a text may not contain, read from the data files built into the program.
// A word is found through what would hide it from a plain search: spaces, tabs, line breaks and
// invisible characters between its characters, traditional forms of its characters, letter case.
class SensitiveWords
{
public:
    SensitiveWords();
    // `folds` maps a traditional character to its simplified form.
    explicit SensitiveWords(const QStringList &words, const QHash<char32_t, char32_t> &folds = {});

    // The listed words found in the text, each as it is written there (so that it can be marked
    // in the text), each once, in list order.
    QStringList find(const QString &text) const;
    qsizetype size() const { return m_words.size(); }

private:
    QString folded(const QString &text, QList<qsizetype> *from, QList<qsizetype> *to) const;

    QStringList m_words; // folded
    QHash<char32_t, char32_t> m_folds;
};
