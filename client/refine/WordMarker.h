#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QStringList>
#include <QtQmlIntegration/qqmlintegration.h>

class QSyntaxHighlighter;

// Underlines words in a text field in a colour of their own, wherever they occur, without
// touching its plain text.
//
//     TextArea { id: field }
//     WordMarker { document: field.textDocument; words: editor.flaggedWords }
class WordMarker : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QQuickTextDocument *document READ document WRITE setDocument NOTIFY documentChanged)
    Q_PROPERTY(QStringList words READ words WRITE setWords NOTIFY wordsChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit WordMarker(QObject *parent = nullptr);
    ~WordMarker() override;

    QQuickTextDocument *document() const { return m_document; }
    void setDocument(QQuickTextDocument *document);
    QStringList words() const { return m_words; }
    void setWords(const QStringList &words);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

signals:
    void documentChanged();
    void wordsChanged();
    void colorChanged();

private:
    friend class WordHighlighter;

    QPointer<QQuickTextDocument> m_document;
    // Owned by the document it marks, which may go first.
    QPointer<QSyntaxHighlighter> m_highlighter;
    QStringList m_words;
    QColor m_color{0xFF, 0x58, 0x58};
};
