#include "Scene.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

namespace {

enum class Kind { Subject, Place, Time, Weather, Mood };

struct Meaning
{
    Kind kind;
    quint32 value;
};

const QList<std::pair<const char *, quint32>> kSubjects{{"person", Scene::Person}, {"people", Scene::People},
    {"animal", Scene::Animal}, {"bird", Scene::Bird}, {"fish", Scene::Fish}, {"boat", Scene::Boat},
    {"house", Scene::House}, {"road", Scene::Road}, {"tree", Scene::Tree}, {"flower", Scene::Flower},
    {"vehicle", Scene::Vehicle}, {"lamp", Scene::Lamp}, {"rainbow", Scene::Rainbow},
    {"clouds", Scene::Clouds}};
const QList<std::pair<const char *, quint32>> kPlaces{{"room", Scene::Room}, {"city", Scene::City},
    {"village", Scene::Village}, {"sea", Scene::Sea}, {"lake", Scene::Lake}, {"mountain", Scene::Mountain},
    {"field", Scene::Field}, {"forest", Scene::Forest}};
const QList<std::pair<const char *, quint32>> kTimes{{"day", quint32(Scene::Time::Day)},
    {"dawn", quint32(Scene::Time::Dawn)}, {"dusk", quint32(Scene::Time::Dusk)},
    {"night", quint32(Scene::Time::Night)}};
const QList<std::pair<const char *, quint32>> kWeathers{{"clear", quint32(Scene::Weather::Clear)},
    {"rain", quint32(Scene::Weather::Rain)}, {"snow", quint32(Scene::Weather::Snow)},
    {"fog", quint32(Scene::Weather::Fog)}};
const QList<std::pair<const char *, quint32>> kMoods{{"calm", quint32(Scene::Mood::Calm)},
    {"happy", quint32(Scene::Mood::Happy)}, {"sad", quint32(Scene::Mood::Sad)},
    {"tense", quint32(Scene::Mood::Tense)}};

// The keyword table, read once from the resource.
struct Table
{
    QHash<QString, QList<Meaning>> words;
    qsizetype longest = 1;
    QStringList negations;
    QStringList stopped;
};

QStringList texts(const QJsonValue &value)
{
    QStringList list;
    for (const QJsonValue &item : value.toArray())
        list << item.toString();
    return list;
}

const Table &table()
{
    static const Table loaded = [] {
        Table t;
        QFile file(QStringLiteral(":/scene/scene_words.json"));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("the scene keyword table is missing from the build");
        const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
        auto add = [&](const char *group, Kind kind, const QList<std::pair<const char *, quint32>> &keys) {
            const QJsonObject lists = root.value(QLatin1String(group)).toObject();
            for (const auto &[name, value] : keys) {
                for (const QString &word : texts(lists.value(QLatin1String(name)))) {
                    if (word.isEmpty())
                        continue;
                    t.words[word] << Meaning{kind, value};
                    t.longest = std::max(t.longest, word.size());
                }
            }
        };
        add("subjects", Kind::Subject, kSubjects);
        add("places", Kind::Place, kPlaces);
        add("times", Kind::Time, kTimes);
        add("weather", Kind::Weather, kWeathers);
        add("moods", Kind::Mood, kMoods);
        t.negations = texts(root.value(QStringLiteral("negations")));
        t.stopped = texts(root.value(QStringLiteral("stopped")));
        return t;
    }();
    return loaded;
}

// Whether a negation ends right before `start`, or one character before it when that
// character only joins the two ("没有下雨", "不见鸟").
bool denied(const QString &text, qsizetype start, const Table &t)
{
    for (qsizetype gap : {0, 1}) {
        if (gap == 1 && (start < 1 || !QStringView(u"下有见起刮飘在是").contains(text.at(start - 1))))
            continue;
        const QStringView before = QStringView(text).left(start - gap);
        for (const QString &word : t.negations) {
            if (before.endsWith(word))
                return true;
        }
    }
    return false;
}

// Whether the weather word ending at `end` is followed by its end ("雨停了", "雨已经停了");
// "雨不停" is no end.
bool ended(const QString &text, qsizetype end, const Table &t)
{
    qsizetype at = end;
    while (at < text.size() && at - end < 3 && QStringView(u"已经终于渐慢也都就总算").contains(text.at(at)))
        ++at;
    const QStringView after = QStringView(text).mid(at);
    for (const QString &word : t.stopped) {
        if (after.startsWith(word))
            return true;
    }
    return false;
}

} // namespace

Scene Scene::read(const QString &text, const Scene *before)
{
    const Table &t = table();
    Scene scene;
    bool placeNamed = false;
    bool timeNamed = false;
    bool weatherNamed = false;
    for (qsizetype i = 0; i < text.size();) {
        const QList<Meaning> *meanings = nullptr;
        qsizetype length = std::min(t.longest, text.size() - i);
        for (; length > 0; --length) {
            const auto found = t.words.constFind(text.mid(i, length));
            if (found != t.words.constEnd()) {
                meanings = &found.value();
                break;
            }
        }
        if (!meanings) {
            ++i;
            continue;
        }
        const bool no = denied(text, i, t);
        for (const Meaning &meaning : *meanings) {
            switch (meaning.kind) {
            case Kind::Subject:
                if (!no)
                    scene.subjects |= meaning.value;
                break;
            case Kind::Place:
                if (!no) {
                    scene.places |= meaning.value;
                    placeNamed = true;
                }
                break;
            case Kind::Time:
                if (!no) {
                    scene.time = Time(meaning.value);
                    timeNamed = true;
                }
                break;
            case Kind::Weather: {
                // The last word about the weather holds; a denied or ended one says it is clear.
                const bool cancelled = no || ended(text, i + length, t);
                scene.weather = cancelled ? Weather::Clear : Weather(meaning.value);
                weatherNamed = true;
                break;
            }
            case Kind::Mood:
                if (!no)
                    scene.mood = Mood(meaning.value);
                break;
            }
        }
        i += length;
    }
    if (before) {
        // Naming part of the same setting again ("the sea" in a seaside village) is no move;
        // naming only what lies outside a room is.
        const bool same
            = (scene.places & ~before->places) == 0 && (!(before->places & Room) || (scene.places & Room));
        if (!placeNamed || same)
            scene.places = before->places;
        if (!timeNamed)
            scene.time = before->time;
        if (!weatherNamed)
            scene.weather = before->weather;
    }
    return scene;
}

QStringList Scene::names() const
{
    QStringList list;
    for (const auto &[name, value] : kSubjects) {
        if (subjects & value)
            list << QLatin1String(name);
    }
    for (const auto &[name, value] : kPlaces) {
        if (places & value)
            list << QLatin1String(name);
    }
    list << (indoor() ? QStringLiteral("indoor") : QStringLiteral("outdoor"));
    for (const auto &[name, value] : kTimes) {
        if (quint32(time) == value)
            list << QLatin1String(name);
    }
    for (const auto &[name, value] : kWeathers) {
        if (quint32(weather) == value)
            list << QLatin1String(name);
    }
    for (const auto &[name, value] : kMoods) {
        if (quint32(mood) == value)
            list << QLatin1String(name);
    }
    return list;
}
