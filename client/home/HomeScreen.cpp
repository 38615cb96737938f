/*
 * Implements the creation tab's loads and live-card taps, plus the record helpers HomeFormat
 * exposes to QML. Every request goes through load(), which sends a GET or POST with no context
 * object and passes a reply that Envelope::hasCode accepts to an apply callback writing into
 * AppModel. Transport failures and other replies become error toasts only when their flags say so.
 * refreshHome starts all loads together, and tapLive opens the card's page, then books it, the
 * reply reusing setLiveSection.
 */
#include "HomeScreen.h"

#include "ApiClient.h"
#include "ApiPaths.h"
#include "AppGlobals.h"
#include "AppInfo.h"
#include "AppModel.h"
#include "Envelope.h"
#include "ExternalUrl.h"
#include "HomeLogging.h"
#include "Scaling.h"
#include "SessionStore.h"
#include "Toast.h"

#include <QJSValue>

namespace {

using Apply = std::function<void(const QVariantMap &reply)>;

// One load of the tab. No context object: the reply belongs to AppModel, not to the page,
// and a page that was closed meanwhile still wants it next time.
void load(bool get, ApiPaths::Endpoint endpoint, const JsonFields &fields, bool refusalShown, Apply apply,
    bool failureShown = true)
{
    // Transport failures toast unless failureShown is false; replies without an accepted code
    // toast their message only when refusalShown is set.
    auto done = [refusalShown, failureShown, apply = std::move(apply)](const ApiResult &result) {
        if (!result.isSuccess()) {
            if (failureShown)
                Toast::instance()->showError(result.message());
            return;
        }
        if (Envelope::hasCode(result.data()))
            apply(result.data());
        else if (refusalShown)
            Toast::instance()->showError(Envelope::message(result.data()));
    };
    const QString url = ApiPaths::instance().url(endpoint);
    if (get)
        ApiClient::instance()->get(url, fields, nullptr, std::move(done));
    else
        ApiClient::instance()->post(url, fields, nullptr, std::move(done));
}

void setLiveSection(const QVariantMap &reply)
{
    const QVariant data = reply.value(QStringLiteral("data"));
    // Data that is not a map leaves the current live section in place.
    if (data.typeId() == QMetaType::QVariantMap)
        AppModel::instance()->setLiveSection(data.toMap());
}

} // namespace

HomeScreen::HomeScreen(QObject *parent)
    : QObject(parent)
{ }

void HomeScreen::refreshHome()
{
    Toast *toast = Toast::instance();
    // The indicator is dismissed at the end of this method, once the requests are sent, not when
    // they finish.
    toast->showLoading();
    AppModel *model = AppModel::instance();
    // Tutorials are fetched only while AppModel holds none, up to tutorialLimit records, with
    // refusals kept silent.
    if (model->courseVideos().isEmpty()) {
        load(false, ApiPaths::Course, {{QStringLiteral("limit"), tutorialLimit}}, false,
            [model](const QVariantMap &reply) {
                // Course records are read from data inside Envelope::dataMap's map, while the
                // template list below sits directly under the reply's data.
                const QVariant list = Envelope::dataMap(reply).value(QStringLiteral("data"));
                if (list.typeId() == QMetaType::QVariantList)
                    model->setCourseVideos(JsonRecords::records(list));
            });
    }
    load(false, ApiPaths::Layout, {}, false, [model](const QVariantMap &reply) {
        const QVariant list = reply.value(QStringLiteral("data"));
        if (list.typeId() == QMetaType::QVariantList)
            model->setTemplateCatalogue(JsonRecords::records(list));
    });
    // The live section and the floating tip are fetched with GET and show refusals.
    load(true, ApiPaths::CourseList, {}, true, setLiveSection);
    load(true, ApiPaths::TipFloating, {}, true, [model](const QVariantMap &reply) {
        const QVariant data = reply.value(QStringLiteral("data"));
        if (data.typeId() == QMetaType::QVariantMap)
            model->setFloatingTip(data.toMap());
    });
    // The user is refreshed only when a session store exists.
    if (SessionStore *session = SessionStore::instance())
        session->refreshUser();
    toast->dismissLoading();
}

void HomeScreen::tapLive(const QVariantMap &item)
{
    // A missing type counts as not 1, so such a card does nothing.
    if (Envelope::integer(item, QStringLiteral("type")) != 1)
        return;
    const QString url = liveUrl(item);
    qCDebug(lcHome).noquote() << "live link" << url;
    // Not waited for; a link the system cannot open shows nothing, and the booking goes ahead.
    if (const auto failure = openExternalUrl(url))
        qCDebug(lcHome).noquote() << *failure;
    // Booking keeps transport failures silent but shows a refusal; an accepted reply replaces the
    // live section.
    load(true, ApiPaths::CourseBook,
        {{QStringLiteral("course_id"), Envelope::idText(item.value(QStringLiteral("id")))},
            {QStringLiteral("device"), AppInfo::instance()->deviceId}},
        true, setLiveSection, false);
}

void HomeScreen::tapLiveCard(int position)
{
    // A position outside liveItems() gives an invalid value, and nothing happens.
    const QVariant item = liveItems(AppModel::instance()->liveSection()).value(position);
    if (item.isValid())
        tapLive(item.toMap());
}

void HomeScreen::hideFloatingTip()
{
    if (!AppGlobals::instance()->floatingTipVisible)
        return;
    AppGlobals::instance()->floatingTipVisible = false;
    emit floatingTipVisibleChanged();
}

bool HomeScreen::floatingTipVisible() const
{
    return AppGlobals::instance()->floatingTipVisible;
}

QString HomeScreen::durationText(const QVariant &seconds)
{
    bool ok = false;
    const qint64 total = seconds.toLongLong(&ok);
    if (!ok || total < 0)
        return {};
    // 75 gives "1:15", 5 gives "0:05" and 3600 gives "60:00"; negative or non-numeric input gives
    // "".
    return QStringLiteral("%1:%2").arg(total / 60).arg(total % 60, 2, 10, QLatin1Char('0'));
}

bool HomeScreen::isLive(const QVariantMap &item)
{
    return Envelope::integer(item, QStringLiteral("is_show")) == 1;
}

QVariantList HomeScreen::liveItems(const QVariantMap &section)
{
    QVariantList shown;
    for (const QVariant &item : JsonRecords::records(section.value(QStringLiteral("content")))) {
        const QVariantMap record = item.toMap();
        // An item is kept when it is live or when its start_time holds text.
        if (isLive(record) || !JsonRecords::text(record, QStringLiteral("start_time")).isEmpty())
            shown << item;
    }
    return shown;
}

QVariantMap HomeScreen::templateWithId(const QVariantList &catalogue, const QString &id)
{
    for (const QVariant &category : catalogue) {
        for (const QVariant &layout :
            JsonRecords::records(category.toMap().value(QStringLiteral("layout")))) {
            // An empty id matches nothing; the first matching template, taken across categories in
            // catalogue order, wins.
            if (!id.isEmpty() && Envelope::idText(layout.toMap().value(QStringLiteral("layout_id"))) == id)
                return layout.toMap();
        }
    }
    return {};
}

QString HomeScreen::liveUrl(const QVariantMap &item)
{
    return JsonRecords::text(
        item, isLive(item) ? QStringLiteral("pc_live_room_url") : QStringLiteral("pc_douyin_url"));
}

QVariantList HomeFormat::records(const QVariant &list) const
{
    // From QML a list, and the records in it, may come as script values.
    const auto plain = [](const QVariant &value) {
        // A QJSValue is converted to its plain variant; anything else passes as it is.
        return value.typeId() == qMetaTypeId<QJSValue>() ? value.value<QJSValue>().toVariant() : value;
    };
    const QVariant outer = plain(list);
    // Anything but a list yields no records.
    if (outer.typeId() != QMetaType::QVariantList)
        return {};
    QVariantList items;
    for (const QVariant &item : outer.toList())
        items << plain(item);
    return JsonRecords::records(items);
}

QString HomeFormat::templateIdAt(int category, int position) const
{
    // An out-of-range category or position yields an empty map, so the id is read from a missing
    // value.
    const QVariantMap categoryRecord
        = JsonRecords::records(AppModel::instance()->templateCatalogue()).value(category).toMap();
    const QVariantMap layout
        = JsonRecords::records(categoryRecord.value(QStringLiteral("layout"))).value(position).toMap();
    return Envelope::idText(layout.value(QStringLiteral("layout_id")));
}

qreal HomeFormat::scaled(qreal length) const
{
    // Phones scale by the window width through Scaling::scaleW.
    return Scaling::isDesktop() ? length : Scaling::instance()->scaleW(length);
}
