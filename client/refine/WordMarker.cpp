/*
 * Underlines every occurrence of each listed word in a QML text document by attaching a syntax
 * highlighter to that document's QTextDocument. WordMarker holds the words and the colour, and
 * WordHighlighter reads them through friendship each time a block is highlighted. Each setter
 * therefore calls rehighlight so that text already shown is repainted, and a new document replaces
 * the highlighter.
 */
#include "WordMarker.h"

#include <QQuickTextDocument>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

class WordHighlighter : public QSyntaxHighlighter
{
public:
    WordHighlighter(WordMarker *marker, QTextDocument *document)
        : QSyntaxHighlighter(document)
        , m_marker(marker)
    { }

protected:
    // Qt calls this once per text block. Matching is case-sensitive, and where two listed words
    // cover the same characters the later word's format is applied last.
    void highlightBlock(const QString &text) override
    {
        QTextCharFormat format;
        format.setFontUnderline(true);
        format.setUnderlineStyle(QTextCharFormat::SingleUnderline);
        format.setUnderlineColor(m_marker->m_color);
        // Qt Quick draws an underline in the text's colour, so the word takes the colour too.
        format.setForeground(m_marker->m_color);
        for (const QString &word : std::as_const(m_marker->m_words)) {
            // An empty word would be found at the same position forever, because the search would
            // advance by zero.
            if (word.isEmpty())
                continue;
            // The search resumes after each match, so matches never overlap: in "aaaa" the word
            // "aa" is marked at 0 and 2.
            for (qsizetype at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + word.size()))
                setFormat(static_cast<int>(at), static_cast<int>(word.size()), format);
        }
    }

private:
    WordMarker *m_marker;
};

WordMarker::WordMarker(QObject *parent)
    : QObject(parent)
{ }

WordMarker::~WordMarker()
{
    delete m_highlighter;
}

void WordMarker::setDocument(QQuickTextDocument *document)
{
    if (m_document == document)
        return;
    // The old highlighter goes before the document changes, so no highlighter stays attached to a
    // document the marker no longer follows.
    delete m_highlighter;
    m_highlighter = nullptr;
    m_document = document;
    if (document && document->textDocument())
        m_highlighter = new WordHighlighter(this, document->textDocument());
    emit documentChanged();
}

void WordMarker::setWords(const QStringList &words)
{
    if (m_words == words)
        return;
    m_words = words;
    // Without a rehighlight, the new words would only show in blocks edited afterwards.
    if (m_highlighter)
        m_highlighter->rehighlight();
    emit wordsChanged();
}

void WordMarker::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    if (m_highlighter)
        m_highlighter->rehighlight();
    emit colorChanged();
}
