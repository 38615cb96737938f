#pragma once

#include <QList>
#include <QString>

// A text cut into runs that one speech synthesizer voice each can read: Chinese (with its
// numbers written out as they are said) to the Mandarin voice, Latin words to English, kana to
// Japanese, and each other script to its own language. Emoji and other pictographs are silent.
class ScriptRuns
{
public:
    struct Run
    {
        QString language; // espeak-ng's name for the voice's language: "cmn", "en", "ja", ...
        QString text;

        bool operator==(const Run &other) const = default;
    };
    // Punctuation and spaces stay with the run before them; a number with a foreign word just
    // before it is that language's, any other is read in Chinese. Runs with nothing to say
    // (only punctuation or spaces) are left out.
    static QList<Run> split(const QString &text);

    static inline const QString mandarin = QStringLiteral("cmn");
};
