#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// What a shot's text says its picture shows: the things it names and how many of each, where
// it is (indoors or out, and the landscape), the time of day, the weather and the mood. The text
// is read by longest match over the scene's own words (data/scene_words.json) and the drawable
// things of the pictograph set (data/things.tsv), the scene's words winning a tie; a word inside
// a longer word is not read on its own ("花猫" is a cat, "人字形" a shape). A weather word that
// is denied ("没有下雨") or ended ("雨停了") says it is clear. A shot that names no place or time
// keeps the ones of the shot before it; weather carries into the next shot only. Deterministic
// and cheap.
class Scene
{
public:
    // What the painter draws itself; everything else comes from the pictograph set.
    enum Subject : quint32 {
        Person = 1u << 0,
        People = 1u << 1,
        Bird = 1u << 3,
        Boat = 1u << 5,
        House = 1u << 6,
        Road = 1u << 7,
        Tree = 1u << 8,
        Flower = 1u << 9,
        Lamp = 1u << 11,
        Rainbow = 1u << 12,
        Clouds = 1u << 13,
        Fireplace = 1u << 14,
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
    // Where a thing stands in a picture.
    enum class Where { Ground, Sky, Water, Table, Wall, Back, Hand };

    // One thing the text names: the word as written, how many ("五只", "一行五人", "老人们"),
    // and how to draw it: a pictograph (its file name) or one of the painter's own subjects.
    struct Thing
    {
        QString word;
        int count = 1;
        bool counted = false; // the text gave a number
        QString glyph;
        Where where = Where::Ground;
        double scale = 1; // its height against a grown-up's
        Subject subject = Subject(0);
    };

    QList<Thing> things;
    quint32 subjects = 0;
    quint32 places = 0;
    Time time = Time::Day;
    Weather weather = Weather::Clear;
    Mood mood = Mood::Calm;
    // Details the text gives about the setting.
    enum Mark : quint32 {
        SnowCaps = 1u << 0, // snow on the peaks ("雪山"), whatever the weather
        SnowGround = 1u << 1, // snow lying on the ground ("雪地")
        BirdsInV = 1u << 2, // a flock in a V ("排成人字形")
        OnSill = 1u << 3, // an animal on the windowsill ("窗台")
    };
    quint32 marks = 0;
    int weatherAge = 0; // shots since the text last named the weather

    bool has(Subject subject) const { return subjects & subject; }
    bool at(Place place) const { return places & place; }
    bool marked(Mark mark) const { return marks & mark; }
    bool indoor() const { return places & Room; }
    // Someone to draw: a person or a group.
    bool figures() const { return subjects & (Person | People); }
    // How many people to draw: the number the text gives, else one per person it names and
    // several for a group; at most five.
    int figureCount() const;

    // The scene of `text`; `before` is the scene of the shot before it in the same story.
    static Scene read(const QString &text, const Scene *before = nullptr);
    // The scene's parts by the names the keyword table uses ("person", "sea", "night", "rain",
    // "sad", "indoor" ...), for logs and tests.
    QStringList names() const;
    // What is drawn, as the plan prints it: {"subjects": [{"word", "count"}], "place", "time",
    // "weather"}.
    QJsonObject plan() const;
    QString placeName() const;
    QString timeName() const;
    QString weatherName() const;
};
