#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>

#include <optional>

// The seed catalogue: styles, sizes, voices, music, tutorials, live cards, the floating tip,
// writing templates and the site's pages, read from the JSON files built into the program.
// Replies point their pictures and sounds at /media/ addresses below the given base URL.
class SeedCatalogue
{
public:
    SeedCatalogue();

    bool isValid() const { return m_valid; }

    QJsonArray styles(const QString &base, int limit) const;
    QJsonArray sizes(int limit) const;
    QJsonArray commentators(const QString &base, int limit) const;
    QJsonArray tracks(const QString &base, int limit) const;

    std::optional<QJsonObject> style(qint64 id) const;
    std::optional<QJsonObject> size(qint64 id) const;
    std::optional<QJsonObject> commentator(qint64 id) const;
    std::optional<QJsonObject> track(qint64 id) const;
    QJsonObject demoVideo() const { return m_catalogue.value(QStringLiteral("demo_video")).toObject(); }

    QJsonArray tutorials(const QString &base, int limit) const;
    std::optional<QJsonObject> tutorial(qint64 id) const;
    QJsonObject liveSection(const QString &base, const QSet<qint64> &booked) const;
    std::optional<QJsonObject> liveItem(qint64 id) const;
    QJsonObject tip(const QString &base) const;
    QJsonObject tipSeed() const { return m_home.value(QStringLiteral("tip")).toObject(); }

    QJsonArray layoutCategories(const QString &base) const;
    std::optional<QJsonObject> layout(qint64 id) const;
    QJsonObject layoutDetail(const QJsonObject &layout) const;

    std::optional<QJsonObject> page(const QString &name) const;

private:
    static std::optional<QJsonObject> findById(const QJsonArray &list, const QString &key, qint64 id);

    QJsonObject m_catalogue;
    QJsonObject m_home;
    QJsonObject m_layouts;
    QJsonObject m_pages;
    bool m_valid = false;
};
