#pragma once

#include "ScriptSegmentModel.h"
#include "Submission.h"

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQmlIntegration/qqmlintegration.h>

#include <functional>

// The segment review: cutting the article, the sensitive-word check mapped back by index,
// card heights from the measured text, edit / finish / delete, the replacement across the
// article, and "下一步" leading to the submission.
class ScriptReview : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(ScriptSegmentModel *segments READ segments CONSTANT)
    Q_PROPERTY(QString articleText READ articleText NOTIFY articleTextChanged)
    Q_PROPERTY(int sensitiveCount READ sensitiveCount NOTIFY sensitiveCountChanged)
    // The width the segment text is laid out in; the cards' heights follow it.
    Q_PROPERTY(qreal textWidth READ textWidth WRITE setTextWidth NOTIFY textWidthChanged)
    // The two inputs of the replace dialog (kept process-wide between openings).
    Q_PROPERTY(
        QString replaceFindText READ replaceFindText WRITE setReplaceFindText NOTIFY replaceTextsChanged)
    Q_PROPERTY(
        QString replaceWithText READ replaceWithText WRITE setReplaceWithText NOTIFY replaceTextsChanged)

public:
    static constexpr qreal warningRowHeight = 27;
    static constexpr int segmentEditMaxLength = 149;

    explicit ScriptReview(QObject *parent = nullptr);

    ScriptSegmentModel *segments() { return &m_segments; }
    QString articleText() const { return m_articleText; }
    int sensitiveCount() const { return m_sensitiveCount; }
    qreal textWidth() const { return m_textWidth; }
    void setTextWidth(qreal width);
    QString replaceFindText() const;
    void setReplaceFindText(const QString &text);
    QString replaceWithText() const;
    void setReplaceWithText(const QString &text);

    // The page opens with the article from the creation screen.
    Q_INVOKABLE void open(const QString &text);
    void splitIntoSegments();
    void checkSensitiveWords(std::function<void()> onDone);
    void showCheckResult();

    Q_INVOKABLE void edit(int row);
    // A change in the edit field: kept without redrawing the card.
    Q_INVOKABLE void updateText(int row, const QString &text);
    Q_INVOKABLE void finish(int row, const QString &text);
    Q_INVOKABLE void remove(int row);
    // What of `text` an edit field takes: at most 149 units, no half surrogate pair.
    Q_INVOKABLE QString fitSegmentText(const QString &text) const;

    // The replace button: both inputs start empty.
    Q_INVOKABLE void startReplace();
    // "确定" of the replace dialog.
    Q_INVOKABLE void confirmReplace();
    int replaceInArticle(const QString &from, const QString &to);

    // "下一步": check again, then submit when nothing is flagged.
    Q_INVOKABLE void next();

    // Height of `text` laid out in size 15 in `width`, rounded up to a whole unit.
    static qreal measureText(const QString &text, qreal width);

signals:
    void articleTextChanged();
    void sensitiveCountChanged();
    void textWidthChanged();
    void replaceTextsChanged();
    // The check flagged `count` segments: the result dialog opens.
    void checkResultShown(int count);
    void replaced(int count);
    void submitted(const QVariantMap &data);
    void bindingRequired();

private:
    void setArticleText(const QString &text);
    void rebuildArticleText();
    void measureCards();

    ScriptSegmentModel m_segments;
    Submission m_submission;
    QString m_articleText;
    int m_sensitiveCount = 0;
    qreal m_textWidth = 0;
    bool m_measured = false;
    bool m_checking = false;
};
