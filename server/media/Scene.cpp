#include "Scene.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QRegularExpression>

namespace {

enum class Kind { Subject, Place, Time, Weather, Mood, Mark, Thing, None };

struct Meaning
{
    Kind kind;
    quint32 value = 0;
    qsizetype thing = -1; // index into Table::library for Kind::Thing
};

const QList<std::pair<const char *, quint32>> kSubjects{{"person", Scene::Person}, {"people", Scene::People},
    {"bird", Scene::Bird}, {"boat", Scene::Boat}, {"house", Scene::House}, {"road", Scene::Road},
    {"tree", Scene::Tree}, {"flower", Scene::Flower}, {"lamp", Scene::Lamp}, {"rainbow", Scene::Rainbow},
    {"clouds", Scene::Clouds}, {"fireplace", Scene::Fireplace}};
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
const QList<std::pair<const char *, quint32>> kMarks{{"snowcaps", Scene::SnowCaps},
    {"snowground", Scene::SnowGround}, {"vflock", Scene::BirdsInV}, {"sill", Scene::OnSill}};
const QList<std::pair<const char *, Scene::Where>> kWheres{{"ground", Scene::Where::Ground},
    {"sky", Scene::Where::Sky}, {"water", Scene::Where::Water}, {"table", Scene::Where::Table},
    {"wall", Scene::Where::Wall}, {"back", Scene::Where::Back}, {"hand", Scene::Where::Hand}};

template <typename T> const char *nameOf(const QList<std::pair<const char *, T>> &list, T value)
{
    for (const auto &[name, v] : list) {
        if (v == value)
            return name;
    }
    return "";
}

// A drawable thing of the pictograph set.
struct LibraryThing
{
    QString glyph;
    Scene::Where where;
    double scale;
};

// The word tables, read once from the resources.
struct Table
{
    QHash<QString, QList<Meaning>> words;
    QList<LibraryThing> library;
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

QByteArray resource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("%s is missing from the build", qPrintable(path));
    return file.readAll();
}

const Table &table()
{
    static const Table loaded = [] {
        Table t;
        auto note = [&](const QString &word, const Meaning &meaning) {
            t.words[word] << meaning;
            t.longest = std::max(t.longest, word.size());
        };
        // The pictographs first, so that the scene's own words, added after them, can tell
        // which of their words they take over.
        QHash<QString, qsizetype> named;
        const QList<QByteArray> lines = resource(QStringLiteral(":/scene/things.tsv")).split('\n');
        for (const QByteArray &line : lines) {
            const QList<QByteArray> fields = line.split('\t');
            if (line.startsWith('#') || fields.size() != 4)
                continue;
            Scene::Where where = Scene::Where::Ground;
            for (const auto &[name, value] : kWheres) {
                if (fields.at(1) == name)
                    where = value;
            }
            t.library << LibraryThing{QString::fromLatin1(fields.at(0)), where, fields.at(2).toDouble()};
            for (const QByteArray &word : fields.at(3).split(' ')) {
                named.insert(QString::fromUtf8(word), t.library.size() - 1);
                note(QString::fromUtf8(word), {Kind::Thing, 0, t.library.size() - 1});
            }
        }
        const QJsonObject root
            = QJsonDocument::fromJson(resource(QStringLiteral(":/scene/scene_words.json"))).object();
        auto dropThing = [&](const QString &word) {
            const auto found = t.words.find(word);
            if (found != t.words.end())
                found->removeIf([](const Meaning &meaning) { return meaning.kind == Kind::Thing; });
        };
        auto add = [&](const char *group, Kind kind, const auto &keys) {
            const QJsonObject lists = root.value(QLatin1String(group)).toObject();
            for (const auto &[name, value] : keys) {
                for (const QString &word : texts(lists.value(QLatin1String(name)))) {
                    // The scene's words win over a pictograph of the same word; a place that is
                    // also a thing ("床") is both.
                    if (kind != Kind::Place)
                        dropThing(word);
                    note(word, {kind, quint32(value)});
                }
            }
        };
        add("subjects", Kind::Subject, kSubjects);
        add("places", Kind::Place, kPlaces);
        add("times", Kind::Time, kTimes);
        add("weather", Kind::Weather, kWeathers);
        add("moods", Kind::Mood, kMoods);
        add("marks", Kind::Mark, kMarks);
        const QJsonObject aliases = root.value(QStringLiteral("things")).toObject();
        for (auto it = aliases.begin(); it != aliases.end(); ++it) {
            const auto found = named.constFind(it.value().toString());
            if (found == named.constEnd())
                qFatal("scene word %s names no pictograph", qPrintable(it.key()));
            dropThing(it.key());
            note(it.key(), {Kind::Thing, 0, *found});
        }
        for (const QString &word : texts(root.value(QStringLiteral("none")))) {
            t.words.remove(word);
            note(word, {Kind::None});
        }
        t.negations = texts(root.value(QStringLiteral("negations")));
        t.stopped = texts(root.value(QStringLiteral("stopped")));
        return t;
    }();
    return loaded;
}

// Whether a negation ends right before `start`, or one character before it when that
// character only joins the two ("没有下雨", "不见鸟"); a negation's characters inside the word
// read before it (`floor` is its end: "告别老人") are none.
bool denied(const QString &text, qsizetype start, qsizetype floor, const Table &t)
{
    for (qsizetype gap : {0, 1}) {
        if (gap == 1 && (start < 1 || !QStringView(u"下有见起刮飘在是").contains(text.at(start - 1))))
            continue;
        if (start - gap < floor)
            continue;
        const QStringView before = QStringView(text).mid(floor, start - gap - floor);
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

constexpr char16_t kNumerals[] = u"0123456789零一二两三四五六七八九十百几";
constexpr char16_t kMeasures[]
    = u"只个根头匹条棵株朵辆艘本杯盏位名把张座间群片块支架颗双对封碗盘串件顶枝束家口行";

int numberOf(QStringView digits)
{
    static const QString kDigits = QStringLiteral("零一二三四五六七八九");
    if (digits.front().isDigit())
        return digits.toInt();
    if (digits == QStringView(u"几"))
        return 3;
    int value = 0;
    int pending = 0;
    for (QChar c : digits) {
        if (c == u'两') {
            pending = 2;
        } else if (c == u'十') {
            value += std::max(1, pending) * 10;
            pending = 0;
        } else if (c == u'百') {
            value += std::max(1, pending) * 100;
            pending = 0;
        } else if (c == u'几') {
            pending = 3;
        } else {
            pending = int(kDigits.indexOf(c));
        }
    }
    return value + std::max(0, pending);
}

// The number the text gives right before a word that starts at `start` and after `floor` (the
// end of the word read before it): a numeral and its measure word, perhaps a few describing
// characters between ("八根红蜡烛", "一行五人", "一群"), or "一些", "许多"; 0 when none.
int countBefore(const QString &text, qsizetype start, qsizetype floor)
{
    static const QRegularExpression counted(QStringLiteral(
        "(第)?([0-9]+|[零一二两三四五六七八九十百几]+)(只|个|根|头|匹|条|棵|株|朵|辆|艘|本|杯|盏|位|名|把|张|"
        "座|间|群|片|块|支|架|颗|双|对|封|碗|盘|串|件|顶|枝|束|家|口|群群|行)?([^，。！？、；：,.!?;:\\s0-9"
        "零一二两三四五六七八九十百几]{0,3})$"));
    static const QRegularExpression several(
        QStringLiteral("(一些|许多|很多|好多|好些|不少|一群|成群的?|几个)$"));
    const qsizetype from = std::max(floor, start - 8);
    const QString before = text.mid(from, start - from);
    const auto many = several.match(before);
    if (many.hasMatch())
        return many.captured(1).contains(u'群') ? 5 : 3;
    const auto match = counted.match(before);
    if (!match.hasMatch() || match.capturedLength(1) > 0)
        return 0;
    // A bare numeral counts only right before the word ("五人"); with a measure word a few
    // describing characters may come between.
    if (match.capturedLength(3) == 0 && match.capturedLength(4) > 0)
        return 0;
    if (match.capturedView(3) == QStringView(u"群"))
        return 5;
    return numberOf(match.capturedView(2));
}

} // namespace

int Scene::figureCount() const
{
    // One for each person named ("他和她": two), and the largest group named ("大家……每个人"
    // are the same people).
    int persons = 0;
    int group = 0;
    int given = 0;
    for (const Thing &thing : things) {
        if (thing.counted && (thing.subject & (Person | People)))
            given = std::max(given, thing.count);
        else if (thing.subject == Person)
            persons += thing.count;
        else if (thing.subject == People)
            group = std::max(group, thing.count);
    }
    return std::clamp(given > 0 ? given : persons + group, figures() ? 1 : 0, 5);
}

Scene Scene::read(const QString &text, const Scene *before)
{
    const Table &t = table();
    Scene scene;
    bool placeNamed = false;
    bool timeNamed = false;
    bool weatherNamed = false;
    qsizetype floor = 0;
    auto addThing = [&](Thing thing, qsizetype start, qsizetype end) {
        const int given = countBefore(text, start, floor);
        if (given > 0) {
            thing.count = given;
            thing.counted = true;
        } else if (end < text.size() && text.at(end) == u'们') {
            thing.count = 3; // "老人们": several
        } else if (thing.subject == People) {
            thing.count = 3;
        }
        for (Thing &known : scene.things) {
            if (known.word == thing.word) {
                known.count = std::max(known.count, thing.count);
                known.counted = known.counted || thing.counted;
                return;
            }
        }
        scene.things << thing;
    };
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
        // A measure word after a numeral ("一杯热茶", "两碗饭") is no thing of its own.
        if (!meanings
            || (length == 1 && i > 0 && QStringView(kMeasures).contains(text.at(i))
                && QStringView(kNumerals).contains(text.at(i - 1)))) {
            ++i;
            continue;
        }
        const bool no = denied(text, i, floor, t);
        const QString word = text.mid(i, length);
        for (const Meaning &meaning : *meanings) {
            switch (meaning.kind) {
            case Kind::Subject:
                if (!no) {
                    scene.subjects |= meaning.value;
                    addThing(
                        {word, 1, false, QString(), Where::Ground, 1, Subject(meaning.value)}, i, i + length);
                }
                break;
            case Kind::Thing:
                if (!no) {
                    const LibraryThing &drawn = t.library.at(meaning.thing);
                    addThing({word, 1, false, drawn.glyph, drawn.where, drawn.scale}, i, i + length);
                }
                break;
            case Kind::Place:
                if (!no) {
                    scene.places |= meaning.value;
                    placeNamed = true;
                }
                break;
            case Kind::Mark:
                if (!no)
                    scene.marks |= meaning.value;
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
            case Kind::None:
                break;
            }
        }
        i += length;
        floor = i;
    }
    // A number the text gives for people ("我们一行五人") counts the group it names otherwise.
    const bool peopleCounted = std::any_of(scene.things.cbegin(), scene.things.cend(),
        [](const Thing &thing) { return thing.counted && (thing.subject & (Person | People)); });
    if (peopleCounted) {
        scene.things.removeIf(
            [](const Thing &thing) { return !thing.counted && (thing.subject & (Person | People)); });
    }
    if (before) {
        // Naming part of the same setting again ("the sea" in a seaside village) is no move;
        // naming only what lies outside a room is.
        const bool same
            = (scene.places & ~before->places) == 0 && (!(before->places & Room) || (scene.places & Room));
        // Things that are only ever out of doors (a road, clouds, a boat, a kite) take a story
        // out of its room even when the text names no place.
        const bool outside = (scene.subjects & (Road | Boat | Rainbow | Clouds | Tree))
            || std::any_of(scene.things.cbegin(), scene.things.cend(), [](const Thing &thing) {
                   return !thing.glyph.isEmpty()
                       && (thing.where == Where::Sky || thing.where == Where::Back
                           || thing.where == Where::Water);
               });
        if ((!placeNamed || same) && !(outside && !placeNamed && (before->places & Room))) {
            // Snow lying on the land stays with it.
            scene.places = before->places;
            scene.marks |= before->marks & (SnowCaps | SnowGround);
        }
        if (!timeNamed)
            scene.time = before->time;
        // Weather passes into the next shot, no further, unless the text names it again.
        if (!weatherNamed && before->weatherAge == 0) {
            scene.weather = before->weather;
            scene.weatherAge = 1;
        }
    }
    return scene;
}

QString Scene::placeName() const
{
    if (indoor())
        return QStringLiteral("room");
    QStringList list;
    for (const auto &[name, value] : kPlaces) {
        if (places & value)
            list << QLatin1String(name);
    }
    return list.isEmpty() ? QStringLiteral("outdoors") : list.join(QLatin1Char('+'));
}

QString Scene::timeName() const
{
    return QLatin1String(nameOf(kTimes, quint32(time)));
}

QString Scene::weatherName() const
{
    return QLatin1String(nameOf(kWeathers, quint32(weather)));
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
    list << timeName() << weatherName() << QLatin1String(nameOf(kMoods, quint32(mood)));
    return list;
}

QJsonObject Scene::plan() const
{
    QJsonArray subjects;
    for (const Thing &thing : things)
        subjects.append(
            QJsonObject{{QStringLiteral("word"), thing.word}, {QStringLiteral("count"), thing.count}});
    return QJsonObject{{QStringLiteral("subjects"), subjects}, {QStringLiteral("place"), placeName()},
        {QStringLiteral("time"), timeName()}, {QStringLiteral("weather"), weatherName()}};
}
