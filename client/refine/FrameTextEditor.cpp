/*
 * Edits and saves one frame's subtitle text. `setDetailId` loads the frame's record and text.
 * `edit`, `paste` and `clear` all pass through `setText`, which cuts the text to `maxLength` and
 * restarts the single-shot rest timer. When the timer fires, `checkWhileTyping` sends a quiet
 * check; only one is in flight at a time, and one more is queued through `m_checkWaiting`.
 * `saveFrameText` cancels the typing checks, holds busy, checks the text, and posts it to SetText
 * only when no word is flagged. `m_lastChecked` records the last text sent for checking, so an
 * unchanged text is never sent twice.
 */
#include "FrameTextEditor.h"

#include "AppGlobals.h"
#include "AppModel.h"
#include "Clock.h"
#include "Envelope.h"
#include "EventBus.h"
#include "FrameFields.h"
#include "JsonRecords.h"
#include "RefineLogging.h"
#include "RefineRequest.h"
#include "ScriptSegmentModel.h"
#include "ScriptText.h"
#include "Submission.h"
#include "Toast.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

// The body of the check: the one text as the segment list of the creation steps.
JsonFields checkBody(const QString &text)
{
    ScriptSegment segment;
    segment.text = text;
    // The check takes the same segment-list shape as the creation steps, holding just this one
    // segment.
    return {{QStringLiteral("texts"), Submission::textsJson({segment})}};
}

} // namespace

FrameTextEditor::FrameTextEditor(QObject *parent)
    : QObject(parent)
    , m_restTimer(new Timer(this))
{
    // Single-shot: each `setText` restarts the wait, so the check fires once, 800 ms after the
    // last change.
    m_restTimer->setSingleShot(true);
    connect(m_restTimer, &Timer::timeout, this, &FrameTextEditor::checkWhileTyping);
}

// Worked example with `maxLength` 5, before "abcd" and after "abXYZcd". The common prefix is "ab"
// (2) and the common suffix is "cd" (2), so room is 5−2−2 = 1. The inserted "XYZ" is cut to "X",
// giving "abXcd" with the cursor at 3.
FrameTextEditor::Fitted FrameTextEditor::fit(const QString &before, const QString &after, int maxLength)
{
    if (after.size() <= maxLength)
        return {after, static_cast<int>(after.size())};
    // The edit replaced before[prefix, size - suffix) with after[prefix, size - suffix).
    const qsizetype shorter = qMin(before.size(), after.size());
    qsizetype prefix = 0;
    while (prefix < shorter && before.at(prefix) == after.at(prefix))
        ++prefix;
    qsizetype suffix = 0;
    // The suffix is bounded by `shorter - prefix`, so the prefix and the suffix never overlap
    // within the shorter string.
    while (suffix < shorter - prefix
        && before.at(before.size() - 1 - suffix) == after.at(after.size() - 1 - suffix))
        ++suffix;
    // Whole characters on both sides of the inserted part.
    if (prefix > 0 && after.at(prefix - 1).isHighSurrogate())
        --prefix;
    if (suffix > 0 && after.at(after.size() - suffix).isLowSurrogate())
        --suffix;
    const qsizetype room = maxLength - prefix - suffix;
    // The unchanged parts alone exceed the limit, e.g. when `before` is already longer than
    // `maxLength`. The whole text is then cut and the cursor is placed at its end.
    if (room < 0)
        return {ScriptText::leftWhole(after, maxLength), maxLength};
    const QString inserted = ScriptText::leftWhole(after.mid(prefix, after.size() - prefix - suffix), room);
    // The cursor lands just after what was kept of the insertion.
    return {after.left(prefix) + inserted + after.right(suffix), static_cast<int>(prefix + inserted.size())};
}

QStringList FrameTextEditor::wordsOf(const QVariantMap &reply)
{
    QStringList words;
    for (const QVariant &element : JsonRecords::records(reply.value(QStringLiteral("data")))) {
        const QVariant list = element.toMap().value(QStringLiteral("words"));
        if (list.typeId() != QMetaType::QVariantList)
            continue;
        // Words that are not strings, or are empty, are dropped.
        for (const QVariant &word : list.toList()) {
            if (word.typeId() == QMetaType::QString && !word.toString().isEmpty())
                words << word.toString();
        }
    }
    return words;
}

QString FrameTextEditor::wordsMessage(const QStringList &words)
{
    // For example, ["a","b"] is shown between the brackets as "a, b".
    return QStringLiteral("当前内容包含敏感词[%1]").arg(words.join(QStringLiteral(", ")));
}

void FrameTextEditor::setDetailId(const QString &id)
{
    if (m_detailId == id)
        return;
    m_detailId = id;
    // The record is taken once per id; later changes to workFrames are not seen until the id
    // changes. `saveFrameText` sends nothing while this record is empty.
    m_frame = JsonRecords::withId(AppModel::instance()->workFrames(), QStringLiteral("detail_id"), id);
    // The stored text is cut to the limit as well, so the counter never starts above it.
    m_text = ScriptText::leftWhole(JsonRecords::text(m_frame, QStringLiteral("text")), maxLength());
    // The frame's own text passed the service's checks when it was made.
    m_lastChecked = m_text;
    m_restTimer->stop();
    emit frameChanged();
    emit textChanged();
    // Words marked for the previous frame no longer apply.
    setFlagged({});
}

void FrameTextEditor::setText(const QString &text)
{
    const QString fitted = ScriptText::leftWhole(text, maxLength());
    // Comparing the fitted text means that a paste which adds nothing within the limit neither
    // emits nor restarts the timer.
    if (m_text == fitted)
        return;
    m_text = fitted;
    emit textChanged();
    m_restTimer->start(checkDelayMs);
}

int FrameTextEditor::maxLength() const
{
    return AppGlobals::instance()->frameTextMaxLength;
}

QString FrameTextEditor::counterText() const
{
    // Counts UTF-16 units, the same unit the limit is kept in, so a surrogate pair counts as 2.
    return QStringLiteral("%1/%2").arg(m_text.size()).arg(maxLength());
}

int FrameTextEditor::edit(const QString &fieldText, int cursor)
{
    const Fitted fitted = fit(m_text, fieldText, maxLength());
    setText(fitted.text);
    // The caller's cursor is kept when the field text was accepted as typed. Otherwise the cursor
    // from `fit` is returned, e.g. 3 in the "abXcd" example.
    return fitted.text == fieldText ? cursor : fitted.cursor;
}

bool FrameTextEditor::paste()
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    const QString pasted = clipboard ? clipboard->text() : QString();
    if (pasted.isEmpty())
        return false;
    // The clipboard text is appended at the end, whatever the field's cursor, and whatever passes
    // the limit is lost.
    setText(m_text + pasted);
    return true;
}

void FrameTextEditor::clear()
{
    setText(QString());
}

void FrameTextEditor::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged();
    // What was typed during a save that did not close the editor is checked as usual.
    if (!busy && m_text != m_lastChecked)
        m_restTimer->start(checkDelayMs);
}

void FrameTextEditor::setFlagged(const QStringList &words)
{
    if (m_flagged == words)
        return;
    m_flagged = words;
    emit flaggedWordsChanged();
}

void FrameTextEditor::checkWhileTyping()
{
    // "提交" checks for itself; the typing check never runs beside it.
    if (m_busy || m_text == m_lastChecked)
        return;
    // An empty text needs no service call. `m_lastChecked` is reset to "", so further timer shots
    // return early until something is typed.
    if (m_text.isEmpty()) {
        m_lastChecked.clear();
        setFlagged({});
        return;
    }
    // Only one check is in flight at a time. A later request only sets `m_checkWaiting`, and the
    // reply handler then checks the newest text once.
    if (m_checking) {
        m_checkWaiting = true;
        return;
    }
    m_checking = true;
    // The text is recorded on sending, so the same text is not sent again even before the reply. A
    // failed check is therefore not retried for that text.
    m_lastChecked = m_text;
    const QString sent = m_text;
    // Quietly: the user is typing, and "提交" checks again and speaks for itself.
    RefineRequest::post(ApiPaths::CheckSensitiveWords, checkBody(sent), this, RefineRequest::Indicator::None,
        [this, sent](const ApiResult &result) {
            m_checking = false;
            // A save began meanwhile: its own check speaks, this one is ignored.
            if (m_busy) {
                m_checkWaiting = false;
                return;
            }
            // Words are marked only for the text still being edited. A failed or refused check
            // leaves the earlier marks in place.
            if (result.isSuccess() && Envelope::hasCode(result.data()) && sent == m_text)
                setFlagged(wordsOf(result.data()));
            if (m_checkWaiting) {
                m_checkWaiting = false;
                checkWhileTyping();
            }
        });
}

void FrameTextEditor::saveFrameText()
{
    if (m_busy || m_frame.isEmpty())
        return;
    // The save makes its own check, so the pending and queued typing checks are dropped, and
    // `m_busy` makes any reply already under way be ignored.
    m_restTimer->stop();
    m_checkWaiting = false;
    setBusy(true);
    // The text is captured at the press; this is the text checked and saved even if typing
    // continues.
    const QString text = m_text;
    RefineRequest::post(ApiPaths::CheckSensitiveWords, checkBody(text), this,
        RefineRequest::Indicator::DismissBeforeHandling, [this, text](const ApiResult &result) {
            if (!result.isSuccess()) {
                setBusy(false);
                Toast::instance()->showError(result.message());
                return;
            }
            const QVariantMap reply = result.data();
            // A reply without the success code, or whose data is not a list, ends the save with
            // only a debug line and no toast.
            if (!Envelope::hasCode(reply)
                || reply.value(QStringLiteral("data")).typeId() != QMetaType::QVariantList) {
                setBusy(false);
                qCDebug(lcRefine) << "text not saved: the check answered code"
                                  << reply.value(QStringLiteral("code"));
                return;
            }
            const QStringList words = wordsOf(reply);
            if (!words.isEmpty()) {
                setBusy(false);
                // Marks are set only if the text is unchanged since the press; the toast is shown
                // either way.
                if (text == m_text) {
                    m_lastChecked = text;
                    setFlagged(words);
                }
                Toast::instance()->showMessage(wordsMessage(words));
                return;
            }
            // The text that was checked is the one saved, whatever was typed meanwhile.
            m_lastChecked = text;
            // The check's indicator was dismissed before this handler ran, so this post shows a
            // fresh one that stays until its own handler returns.
            RefineRequest::post(ApiPaths::SetText,
                {{QStringLiteral("detail_id"), m_frame.value(QStringLiteral("detail_id"))},
                    {QStringLiteral("text"), text}},
                this, RefineRequest::Indicator::DismissAfterHandling, [this](const ApiResult &saved) {
                    // Busy ends on every outcome; through `setBusy` this restarts the typing check
                    // if the text changed during the save.
                    setBusy(false);
                    if (!saved.isSuccess()) {
                        Toast::instance()->showError(saved.message());
                        return;
                    }
                    if (!Envelope::hasCode(saved.data())) {
                        RefineRequest::showRefusal(saved.data());
                        return;
                    }
                    worksEvents().fire(Events::framesChanged);
                    Toast::instance()->showSuccess(Envelope::message(saved.data()));
                    // `this->` is needed because the lambda's parameter `saved` hides the signal
                    // of the same name.
                    emit this->saved();
                });
        });
}
