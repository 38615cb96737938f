#pragma once

#include "JsonRecords.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQmlIntegration/qqmlintegration.h>

// The rules of the creation tab: what it loads when it opens, what a live card does when
// tapped, and the floating tip's close area. The data lands in AppModel, which the sections
// draw from.
class HomeScreen : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool floatingTipVisible READ floatingTipVisible NOTIFY floatingTipVisibleChanged)

public:
    static constexpr int tutorialLimit = 200;

    explicit HomeScreen(QObject *parent = nullptr);

    // Starts the loads without waiting for them: the sections fill in as replies arrive.
    // Tutorials are asked for only while none have arrived during this run.
    Q_INVOKABLE void refreshHome();
    // A tap on a live card: only cards of type 1 react; the stream's page opens in the
    // browser and the card is booked, the reply redrawing the section.
    void tapLive(const QVariantMap &item);
    // The same for the card at `position` among liveItems(): the item is read here, from
    // AppModel, so that its id never passes through a JavaScript number.
    Q_INVOKABLE void tapLiveCard(int position);
    // Hides the floating tip for the rest of the run.
    Q_INVOKABLE void hideFloatingTip();
    bool floatingTipVisible() const;

    // "m:ss" from whole seconds (75 gives "1:15"); "" for anything that is not a number.
    static QString durationText(const QVariant &seconds);
    // The page a live card opens: the live room while it is live, else its Douyin page.
    static QString liveUrl(const QVariantMap &item);
    static bool isLive(const QVariantMap &item);
    // The items of a live section that make a card: the stream live now, or announced with its
    // start time. An item missing both would be a card reading "直播预告：" alone: left out.
    static QVariantList liveItems(const QVariantMap &section);
    // The writing template whose `layout_id` reads `id`, from the catalogue's categories.
    static QVariantMap templateWithId(const QVariantList &catalogue, const QString &id);

signals:
    void floatingTipVisibleChanged();
};

// The tab's ways of reading the service's records, for the QML files that draw them.
class HomeFormat : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE QString textOf(const QVariantMap &record, const QString &key) const
    {
        return JsonRecords::text(record, key);
    }
    Q_INVOKABLE QString durationText(const QVariant &seconds) const
    {
        return HomeScreen::durationText(seconds);
    }
    Q_INVOKABLE bool isLive(const QVariantMap &item) const { return HomeScreen::isLive(item); }
    Q_INVOKABLE QVariantList liveItems(const QVariantMap &section) const
    {
        return HomeScreen::liveItems(section);
    }
    // The id of a record as decimal text, for a record still in C++ hands (AppModel's
    // template catalogue): category `category`, template `position`.
    Q_INVOKABLE QString templateIdAt(int category, int position) const;
    // A length of the design: as it is on the desktop, scaled to the window on phones.
    Q_INVOKABLE qreal scaled(qreal length) const;
    // The records of a list, anything that is not one left out.
    Q_INVOKABLE QVariantList records(const QVariant &list) const;
};
