/*
 * Drives the segment review. open() removes carriage returns, cuts the article into segments and
 * sends them to the sensitive-word check. The check's flags come back by index and are written
 * onto the model, and then the card heights are measured. Edits and deletions rebuild articleText
 * from the segments. A replacement rewrites the article, splits it again and checks it again.
 * next() runs the check again and passes the segments to the Submission only when nothing is
 * flagged. The Submission's outcomes are re-emitted as this object's own signals, and the replace
 * inputs are kept in AppGlobals, not here.
 */
#include "ScriptReview.h"

#include "ApiClient.h"
#include "ApiPaths.h"
#include "AppGlobals.h"
#include "CreateLogging.h"
#include "Envelope.h"
#include "ScriptText.h"
#include "Toast.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPointer>

#include <cmath>

ScriptReview::ScriptReview(QObject *parent)
    : QObject(parent)
{
    // Forwarded signal to signal, so QML only needs to listen to the review.
    connect(&m_submission, &Submission::submitted, this, &ScriptReview::submitted);
    connect(&m_submission, &Submission::bindingRequired, this, &ScriptReview::bindingRequired);
}

void ScriptReview::setTextWidth(qreal width)
{
    if (qFuzzyCompare(m_textWidth, width))
        return;
    m_textWidth = width;
    emit textWidthChanged();
    // Heights follow the width once they have been computed.
    if (m_measured)
        measureCards();
}

QString ScriptReview::replaceFindText() const
{
    return AppGlobals::instance()->replaceFindText;
}

void ScriptReview::setReplaceFindText(const QString &text)
{
    AppGlobals::instance()->replaceFindText = text;
    emit replaceTextsChanged();
}

QString ScriptReview::replaceWithText() const
{
    return AppGlobals::instance()->replaceWithText;
}

void ScriptReview::setReplaceWithText(const QString &text)
{
    AppGlobals::instance()->replaceWithText = text;
    emit replaceTextsChanged();
}

void ScriptReview::setArticleText(const QString &text)
{
    if (m_articleText == text)
        return;
    m_articleText = text;
    emit articleTextChanged();
}

void ScriptReview::open(const QString &text)
{
    QString article = text;
    // Lines are later split on "\n" alone, so a "\r" left from "\r\n" endings would stay inside
    // the segment text.
    article.remove(QLatin1Char('\r'));
    setArticleText(article);
    splitIntoSegments();
}

void ScriptReview::splitIntoSegments()
{
    QList<ScriptSegment> segments;
    for (const QString &text : ScriptText::splitIntoSegments(m_articleText)) {
        ScriptSegment segment;
        segment.text = text;
        segments.append(segment);
    }
    // Until the new check has answered, a width change does not measure cards whose flags are
    // still unknown.
    m_measured = false;
    m_segments.reset(std::move(segments));
    checkSensitiveWords([this] { showCheckResult(); });
}

void ScriptReview::checkSensitiveWords(std::function<void()> onDone)
{
    // The request is built from a copy whose flags and descriptions are cleared, so it carries
    // only the texts. The model keeps its old flags until the reply overwrites them.
    QList<ScriptSegment> sent = m_segments.segments();
    for (ScriptSegment &segment : sent) {
        segment.isSensitive = false;
        segment.description.clear();
    }
    Toast *toast = Toast::instance();
    toast->showLoading();
    // next() refuses to start while this is set.
    m_checking = true;
    ApiClient::instance()->post(ApiPaths::instance().url(ApiPaths::CheckSensitiveWords),
        {{QStringLiteral("texts"), Submission::textsJson(sent)}}, nullptr,
        [self = QPointer<ScriptReview>(this), toast, onDone = std::move(onDone)](const ApiResult &result) {
            toast->dismissLoading();
            if (self)
                self->m_checking = false;
            if (!result.isSuccess()) {
                toast->showError(result.message());
                return;
            }
            const QVariantMap reply = result.data();
            const QVariant data = reply.value(QStringLiteral("data"));
            // A reply without the success code, or whose data is not a list, changes nothing, and
            // onDone is not called.
            if (!self || !Envelope::hasCode(reply) || data.typeId() != QMetaType::QVariantList)
                return;
            const QVariantList flags = data.toList();
            int count = 0;
            // Flags map to segments by position, and the loop stops at the shorter list. With 5
            // flags and 4 segments, the fifth flag is ignored.
            for (qsizetype i = 0; i < flags.size() && i < self->m_segments.rowCount(); ++i) {
                const QVariantMap flag = flags.at(i).toMap();
                const QVariant sensitive = flag.value(QStringLiteral("is_sensitive"));
                const QVariant words = flag.value(QStringLiteral("words"));
                // Only a real boolean true flags a segment; 1 or "true" do not.
                const bool isSensitive = sensitive.typeId() == QMetaType::Bool && sensitive.toBool();
                self->m_segments.change(int(i), [&](ScriptSegment &segment) {
                    segment.isSensitive = isSensitive;
                    // When the reply has no word list, the segment keeps the words it had.
                    if (words.typeId() == QMetaType::QVariantList)
                        segment.words = words.toStringList();
                });
                if (isSensitive)
                    ++count;
            }
            // The signal fires only when the number of flagged segments differs from before.
            if (self->m_sensitiveCount != count) {
                self->m_sensitiveCount = count;
                emit self->sensitiveCountChanged();
            }
            onDone();
        });
}

// Measures with the application font at 15 px and normal weight. The height limit of 1e7 leaves
// the box effectively unbounded, the width is at least 1, and each "<br>" is laid out as a blank
// line.
qreal ScriptReview::measureText(const QString &text, qreal width)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(15);
    font.setWeight(QFont::Normal);
    const QFontMetricsF metrics(font);
    QString laidOut = text;
    laidOut.replace(QStringLiteral("<br>"), QStringLiteral("\n\n"));
    const QRectF box
        = metrics.boundingRect(QRectF(0, 0, std::max<qreal>(width, 1), 1e7), Qt::TextWordWrap, laidOut);
    return std::ceil(box.height());
}

void ScriptReview::measureCards()
{
    m_measured = true;
    const qreal width = m_textWidth;
    m_segments.changeAll([width](ScriptSegment &segment) {
        // For example, flagged text measuring 40 gives textHeight 90, warningHeight 27 and
        // cardHeight 90 + 27 + 37 = 154.
        segment.warningHeight = segment.isSensitive ? warningRowHeight : 0;
        segment.textHeight = measureText(segment.text, width) + 50;
        segment.cardHeight = segment.textHeight + segment.warningHeight + 37;
    });
}

void ScriptReview::showCheckResult()
{
    measureCards();
    // The result dialog opens only when at least one segment is flagged.
    if (m_sensitiveCount != 0)
        emit checkResultShown(m_sensitiveCount);
}

void ScriptReview::edit(int row)
{
    m_segments.change(row, [](ScriptSegment &segment) { segment.editing = true; });
}

void ScriptReview::updateText(int row, const QString &text)
{
    // Not redrawing leaves the edit field alone while it is typed in. articleText is not rebuilt
    // until finish().
    m_segments.change(
        row, [&text](ScriptSegment &segment) { segment.text = text; }, false);
    qCDebug(lcCreate).noquote() << "输入改变时" << logExcerpt(text);
}

void ScriptReview::finish(int row, const QString &text)
{
    m_segments.change(row, [&text](ScriptSegment &segment) {
        segment.text = text;
        segment.editing = false;
    });
    // After a finish or a delete, articleText is the current segment texts, one per line.
    rebuildArticleText();
}

void ScriptReview::remove(int row)
{
    m_segments.remove(row);
    rebuildArticleText();
}

void ScriptReview::rebuildArticleText()
{
    QStringList texts;
    for (const ScriptSegment &segment : m_segments.segments())
        texts << segment.text;
    setArticleText(texts.join(QLatin1Char('\n')));
}

QString ScriptReview::fitSegmentText(const QString &text) const
{
    // The edit field's limit of 149 units, cut so that no surrogate pair is split.
    return ScriptText::leftWhole(text, segmentEditMaxLength);
}

void ScriptReview::startReplace()
{
    qCDebug(lcCreate) << "文本替换";
    setReplaceFindText(QString());
    setReplaceWithText(QString());
}

void ScriptReview::confirmReplace()
{
    const QString from = replaceFindText();
    // An empty find text does nothing, not even the replaced signal.
    if (!from.isEmpty())
        replaceInArticle(from, replaceWithText());
}

int ScriptReview::replaceInArticle(const QString &from, const QString &to)
{
    qCDebug(lcCreate).noquote() << "替换" + from + QLatin1Char(' ') + to;
    int count = 0;
    // The whole article is then split and checked again, so earlier edits to individual segments
    // and their flags give way to fresh segments.
    setArticleText(ScriptText::replaceAll(m_articleText, from, to, &count));
    splitIntoSegments();
    // Emitted even when count is 0, so the page can report that nothing matched.
    emit replaced(count);
    return count;
}

void ScriptReview::next()
{
    // The check's mask guards its own run; the user refresh before a submission has none,
    // so a second tap meanwhile must not start another check and submission.
    if (m_checking || m_submission.isBusy())
        return;
    // The submission takes the segments as they stand after this check, whose flags are then all
    // false.
    checkSensitiveWords([this] {
        if (m_sensitiveCount < 1)
            m_submission.start(m_segments.segments());
        else
            showCheckResult();
    });
}
