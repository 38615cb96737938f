#pragma once

#include <QString>
#include <QStringList>

// What a shot's text says its picture shows: the subjects it names, where it is (indoors or
// out, and the landscape), the time of day, the weather and the mood. Read from a table of
// keywords (data/scene_words.json); a weather word that is denied ("没有下雨") or ended ("雨停了")
// counts as clear weather. A shot that names no place or time keeps the ones of the shot
// before it, so one story stays in one setting until its text moves. Deterministic and cheap.
class Scene
{
public:
    enum Subject : quint32 {
        Person = 1u << 0,
        People = 1u << 1,
        Animal = 1u << 2,
        Bird = 1u << 3,
        Fish = 1u << 4,
        Boat = 1u << 5,
        House = 1u << 6,
        Road = 1u << 7,
        Tree = 1u << 8,
        Flower = 1u << 9,
        Vehicle = 1u << 10,
        Lamp = 1u << 11,
        Rainbow = 1u << 12,
        Clouds = 1u << 13,
    };
    enum Place : quint32 {
        Room = 1u << 0,
        City = 1u << 1,
        Village = 1u << 2,
        Sea = 1u << 3,
        Lake = 1u << 4,
        Mountain = 1u << 5,
        Field = 1u << 6,
        Forest = 1u << 7,
    };
    enum class Time { Day, Dawn, Dusk, Night };
    enum class Weather { Clear, Rain, Snow, Fog };
    enum class Mood { Calm, Happy, Sad, Tense };

    quint32 subjects = 0;
    quint32 places = 0;
    Time time = Time::Day;
    Weather weather = Weather::Clear;
    Mood mood = Mood::Calm;

    bool has(Subject subject) const { return subjects & subject; }
    bool at(Place place) const { return places & place; }
    bool indoor() const { return places & Room; }
    // Someone to draw: a person or a group.
    bool figures() const { return subjects & (Person | People); }

    // The scene of `text`; `before` is the scene of the shot before it in the same story.
    static Scene read(const QString &text, const Scene *before = nullptr);
    // The scene's parts by the names the keyword table uses ("person", "sea", "night", "rain",
    // "sad", "indoor" ...), for logs and tests.
    QStringList names() const;
};
