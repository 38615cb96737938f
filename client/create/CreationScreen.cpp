/*
 * Keeps the article and applies the creation screen's rules: the counter, paste, clear and
 * truncate, and the ordered checks behind next(). On opening, load() sends two requests: one reply
 * fills the catalogue, the other the sample video URL. The selection is looked up through
 * CreationSelection::instance() each time. Outcomes reach the user through Toast or through the
 * truncateOffered and reviewRequested signals.
 */
#include "CreationScreen.h"

#include "ApiClient.h"
#include "ApiPaths.h"
#include "AppGlobals.h"
#include "AppModel.h"
#include "CreateLogging.h"
#include "CreationCatalogue.h"
#include "CreationSelection.h"
#include "Envelope.h"
#include "ScriptText.h"
#include "Toast.h"
#include "VideoPreview.h"

#include <QClipboard>
#include <QGuiApplication>

CreationScreen::CreationScreen(QObject *parent)
    : QObject(parent)
{ }

void CreationScreen::setArticle(const QString &text)
{
    // Equal text returns early: no log line, no signal.
    if (m_article == text)
        return;
    m_article = text;
    qCDebug(lcCreate).noquote() << "输入改变时" << logExcerpt(m_article);
    emit articleChanged();
}

QString CreationScreen::counterText() const
{
    // QString::size counts UTF-16 units, so a character outside the Basic Multilingual Plane
    // counts as 2.
    return QStringLiteral("%1/%2").arg(m_article.size()).arg(ScriptText::articleMaxLength);
}

CreationScreen::Check CreationScreen::firstFailingCheck(
    const QString &article, const CreationSelection &selection)
{
    // The first failing check wins, so an empty article is reported before any missing choice.
    if (article.isEmpty())
        return Check::EmptyArticle;
    if (article.size() > ScriptText::articleMaxLength)
        return Check::TooLong;
    if (selection.styleId().isEmpty())
        return Check::NoStyle;
    // The no-narration voice passes, because its id is "0", not "".
    if (selection.commentatorId().isEmpty())
        return Check::NoVoice;
    if (selection.bgmId().isEmpty())
        return Check::NoMusic;
    if (selection.sizeId().isEmpty())
        return Check::NoSize;
    if (selection.voiceSpeed().isEmpty())
        return Check::NoSpeed;
    return Check::Ready;
}

QString CreationScreen::checkMessage(Check check)
{
    switch (check) {
    case Check::EmptyArticle:
        return QStringLiteral("文本输入不能为空");
    case Check::NoStyle:
        return QStringLiteral("画面风格还没选择");
    case Check::NoVoice:
        return QStringLiteral("配音角色还没选择");
    case Check::NoMusic:
        return QStringLiteral("背景音乐还没选择");
    case Check::NoSize:
        return QStringLiteral("视频尺寸还没选择");
    case Check::NoSpeed:
        return QStringLiteral("视频语速还没选择");
    // These two have no toast: next() offers the cut for TooLong and moves on for Ready.
    case Check::TooLong:
    case Check::Ready:
        break;
    }
    return {};
}

void CreationScreen::load()
{
    Toast *toast = Toast::instance();
    ApiClient *api = ApiClient::instance();
    // No context object: each reply dismisses the indicator even when the screen is gone.
    toast->showLoading();
    api->post(ApiPaths::instance().url(ApiPaths::VideoConfig), {{QStringLiteral("limgi"), 200}}, nullptr,
        [toast](const ApiResult &result) {
            toast->dismissLoading();
            if (!result.isSuccess()) {
                toast->showError(result.message());
                return;
            }
            // The selection is looked up when the reply arrives; without one, the catalogue is
            // dropped and the model is left unchanged.
            if (CreationSelection *selection = CreationSelection::instance())
                applyCreationCatalogue(result.data(), AppModel::instance(), selection);
        });
    toast->showLoading();
    api->post(ApiPaths::instance().url(ApiPaths::ToolConfig), {}, nullptr, [toast](const ApiResult &result) {
        toast->dismissLoading();
        if (!result.isSuccess()) {
            toast->showError(result.message());
            return;
        }
        const QVariantMap reply = result.data();
        // A reply without the success code is ignored, and no message is shown.
        if (!Envelope::hasCode(reply))
            return;
        const QVariant video = Envelope::dataMap(reply).value(QStringLiteral("video"));
        const QVariant url = video.toMap().value(QStringLiteral("video_demo_url"));
        // Only a string is stored; any other value keeps the previous demoVideoUrl.
        if (url.typeId() == QMetaType::QString)
            AppGlobals::instance()->demoVideoUrl = url.toString();
    });
}

bool CreationScreen::paste()
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    // A missing clipboard counts as empty text, so nothing is appended.
    const QString text = clipboard ? clipboard->text() : QString();
    if (text.isEmpty())
        return false;
    // The text is always added at the end, never at a cursor. The whole result is kept even past
    // the limit, and the user is offered the cut.
    setArticle(m_article + text);
    if (m_article.size() > ScriptText::articleMaxLength)
        emit truncateOffered();
    return true;
}

void CreationScreen::clear()
{
    qCDebug(lcCreate) << "清空";
    setArticle(QString());
}

void CreationScreen::truncate()
{
    // Goes through setArticle(), so the counter, the log and articleChanged follow.
    setArticle(ScriptText::leftWhole(m_article, ScriptText::articleMaxLength));
}

void CreationScreen::next()
{
    const CreationSelection *selection = CreationSelection::instance();
    // Without a selection, no check runs and nothing is shown.
    if (!selection)
        return;
    const Check check = firstFailingCheck(m_article, *selection);
    switch (check) {
    case Check::TooLong:
        emit truncateOffered();
        return;
    case Check::Ready:
        emit reviewRequested(m_article);
        return;
    default:
        Toast::instance()->showMessage(checkMessage(check));
        return;
    }
}

void CreationScreen::openSampleVideo()
{
    // Opens whatever load() stored: empty until the tool reply has brought a URL.
    openVideoPreview(AppGlobals::instance()->demoVideoUrl);
}
