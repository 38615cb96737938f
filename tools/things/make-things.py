#!/usr/bin/env python3
"""Builds the painter's vocabulary of drawable things: Chinese words -> pictographs.

Reads Debian's word lists (rime-data-emoji: opencc/emoji_word.txt, converted to simplified
characters with opencc; unicode-cldr-core: annotations/zh.xml and properties/labels.txt),
keeps the words that name a concrete, drawable thing (animals, plants, food, buildings,
vehicles, household objects ...), and copies the pictographs those words use from the pinned
@twemoji/svg package into server/media/data/things/. Writes server/media/data/things.tsv and
the attribution in server/media/data/things/ATTRIBUTION and the package's copyright file
(packaging/debian/copyright).

Needs: apt-get install rime-data-emoji unicode-cldr-core opencc; npm (only to fetch the pinned
package). The output is committed, so building the project needs none of this.

    tools/things/make-things.py [REPO_ROOT]
"""
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import xml.etree.ElementTree as ET

PACKAGE = "@twemoji/svg"
VERSION = "15.0.0"
EMOJI_WORDS = "/usr/share/rime-data/opencc/emoji_word.txt"
CLDR = "/usr/share/unicode/cldr/common"

# Where a group's things stand in a picture, and their height against a grown-up's.
#   ground: on the ground line   sky: in the air   water: on or in water   table: on a table
#   (indoors) or at a person's feet   wall: hung on a wall   back: behind, at the horizon
#   hand: held by a person
GROUPS = {
    "animal-mammal": ("ground", 0.4),
    "animal-bird": ("ground", 0.25),
    "animal-amphibian": ("ground", 0.12),
    "animal-reptile": ("ground", 0.2),
    "animal-marine": ("water", 0.3),
    "animal-bug": ("ground", 0.08),
    "plant-flower": ("ground", 0.14),
    "plant-other": ("ground", 0.2),
    "food-fruit": ("table", 0.09),
    "food-vegetable": ("table", 0.1),
    "food-prepared": ("table", 0.1),
    "food-asian": ("table", 0.1),
    "food-sweet": ("table", 0.11),
    "drink": ("table", 0.09),
    "dishware": ("table", 0.09),
    "place-building": ("back", 1.6),
    "place-religious": ("back", 1.6),
    "transport-ground": ("ground", 0.7),
    "transport-water": ("water", 0.8),
    "transport-air": ("sky", 0.5),
    "household": ("ground", 0.45),
    "light & video": ("table", 0.12),
    "book-paper": ("table", 0.1),
    "mail": ("table", 0.1),
    "musical-instrument": ("hand", 0.3),
    "tool": ("table", 0.12),
    "phone": ("table", 0.08),
    "computer": ("table", 0.12),
    "writing": ("table", 0.08),
    "sport": ("ground", 0.1),
    "event": ("table", 0.12),
    "clothing": ("table", 0.12),
    "other-object": ("table", 0.1),
}
# Single things that stand, fly or grow otherwise than their group.
OWN = {
    "🐘": ("ground", 1.3), "🦒": ("ground", 1.8), "🐎": ("ground", 1.0), "🐄": ("ground", 0.85),
    "🐂": ("ground", 0.85), "🐃": ("ground", 0.85), "🐪": ("ground", 1.2), "🐫": ("ground", 1.2),
    "🦌": ("ground", 0.9), "🐅": ("ground", 0.6), "🐆": ("ground", 0.6), "🦁": ("ground", 0.65),
    "🐻": ("ground", 0.8), "🦏": ("ground", 0.9), "🦛": ("ground", 0.8), "🦍": ("ground", 0.9),
    "🐕": ("ground", 0.35), "🐩": ("ground", 0.35), "🐈": ("ground", 0.26), "🐈‍⬛": ("ground", 0.26),
    "🐇": ("ground", 0.18), "🐿": ("ground", 0.15), "🐁": ("ground", 0.08), "🐀": ("ground", 0.09),
    "🐖": ("ground", 0.45), "🐑": ("ground", 0.45), "🐏": ("ground", 0.45), "🐐": ("ground", 0.45),
    "🦊": ("ground", 0.3), "🐺": ("ground", 0.45), "🐒": ("ground", 0.35), "🐼": ("ground", 0.6),
    "🐦": ("sky", 0.12), "🕊": ("sky", 0.14), "🦅": ("sky", 0.22), "🦉": ("wall", 0.2),
    "🦋": ("sky", 0.08), "🐝": ("sky", 0.05), "🦢": ("water", 0.3), "🦆": ("water", 0.22),
    "🐳": ("water", 1.4), "🐋": ("water", 1.6), "🐬": ("water", 0.8), "🦈": ("water", 1.0),
    "🌲": ("ground", 1.4), "🌳": ("ground", 1.4), "🌴": ("ground", 1.5), "🎄": ("ground", 1.0),
    "🌵": ("ground", 0.8), "🌾": ("ground", 0.35), "🎋": ("ground", 1.0), "🎍": ("ground", 0.6),
    "🚌": ("ground", 1.2), "🚎": ("ground", 1.2), "🚂": ("ground", 1.0), "🚃": ("ground", 1.0),
    "🚄": ("ground", 1.0), "🚅": ("ground", 1.0), "🚆": ("ground", 1.0), "🚚": ("ground", 1.1),
    "🚛": ("ground", 1.1), "🚜": ("ground", 0.9), "🚲": ("ground", 0.45), "🛴": ("ground", 0.4),
    "🏍": ("ground", 0.6), "🛵": ("ground", 0.6), "⛽": ("ground", 0.8), "🚏": ("ground", 1.0),
    "🚦": ("ground", 1.2), "🚥": ("ground", 1.2),
    "🛶": ("water", 0.5), "⛵": ("water", 1.0), "🚢": ("water", 1.4), "⛴": ("water", 1.2),
    "🪑": ("ground", 0.45), "🛋": ("ground", 0.5), "🛏": ("ground", 0.5), "🚪": ("wall", 1.05),
    "🪟": ("wall", 0.5), "🪞": ("wall", 0.4), "🖼": ("wall", 0.3), "🕰": ("wall", 0.2),
    "💡": ("wall", 0.1), "🏮": ("wall", 0.2), "📺": ("table", 0.22), "🕯": ("table", 0.08),
    "🎂": ("table", 0.16), "🎁": ("table", 0.12), "🎈": ("hand", 0.2), "🎆": ("sky", 0.5),
    "🎇": ("sky", 0.4), "🎏": ("sky", 0.3), "🪁": ("sky", 0.2), "🎃": ("ground", 0.15),
    "☂": ("hand", 0.42), "☔": ("hand", 0.42), "🌂": ("hand", 0.42), "🔥": ("ground", 0.22),
    "⛄": ("ground", 0.6), "☃": ("ground", 0.6), "⛲": ("ground", 0.8), "⛺": ("ground", 0.7),
    "🎡": ("back", 1.8), "🎠": ("ground", 1.0), "🎣": ("hand", 0.6), "⚽": ("ground", 0.08),
    "🏀": ("ground", 0.08), "🎸": ("hand", 0.4), "🎻": ("hand", 0.3), "🎹": ("table", 0.3),
    "🥁": ("ground", 0.3), "🕰": ("wall", 0.2), "⏰": ("table", 0.08), "⌛": ("table", 0.08), "📮": ("ground", 0.6), "📦": ("ground", 0.2), "🧳": ("ground", 0.3),
    "🎒": ("hand", 0.25), "🪣": ("ground", 0.15), "🛒": ("ground", 0.45), "🧺": ("ground", 0.15),
}
# Groups the painter draws itself, or that name no thing: people, faces, gestures, symbols,
# flags, the sky and the landscape (the scene's own words).
PLACE_OTHER = "⛲⛺🎡🎠🏕"
WEATHER_THINGS = "☂☔🔥⛄☃"
CLOTHING = "🌂🎒🧳👒🎩🧣🧤"


def cp_file(emoji):
    """The package's file stem for an emoji: its code points in hex, without FE0F."""
    return "-".join("%x" % ord(c) for c in emoji if ord(c) != 0xFE0F)


def strip(emoji):
    return "".join(c for c in emoji if ord(c) != 0xFE0F and not 0x1F3FB <= ord(c) <= 0x1F3FF)


def labels():
    group = {}
    for line in open(os.path.join(CLDR, "properties/labels.txt"), encoding="utf-8"):
        if line.startswith("#") or ";" not in line:
            continue
        chars, _, name = [part.strip() for part in line.split(";")]
        body = chars.strip("[]")
        i = 0
        while i < len(body):
            if i + 2 < len(body) and body[i + 1] == "-":
                for code in range(ord(body[i]), ord(body[i + 2]) + 1):
                    group[chr(code)] = name
                i += 3
            else:
                group[body[i]] = name
                i += 1
    return group


def annotations():
    names, keywords = {}, {}
    root = ET.parse(os.path.join(CLDR, "annotations/zh.xml")).getroot()
    for a in root.iter("annotation"):
        cp = strip(a.get("cp"))
        if a.get("type") == "tts":
            names[cp] = a.text.strip()
        else:
            keywords[cp] = [k.strip() for k in a.text.split("|")]
    return names, keywords


def simplified_words():
    out = subprocess.run(["opencc", "-c", "t2s.json", "-i", EMOJI_WORDS], check=True,
                         capture_output=True, text=True).stdout
    for line in out.splitlines():
        if "\t" not in line:
            continue
        word, rest = line.split("\t", 1)
        yield word, [strip(e) for e in rest.split()[1:]]


HAN = re.compile(r"^[\u4e00-\u9fff]+$")
# Words with these name a sign, a year, an hour or a dish rather than the thing ("金牛座",
# "属猫", "三点", "牛肉", "吃饭").
NOT_THINGS = set("座属年点肉吃卷")


def placement(emoji, group):
    if emoji in OWN:
        return OWN[emoji]
    if group == "sky & weather":
        return ("ground", 0.3) if emoji in WEATHER_THINGS else None
    if group == "place-other":
        return ("ground", 0.8) if emoji in PLACE_OTHER else None
    if group == "clothing" and emoji not in CLOTHING:
        return None
    return GROUPS.get(group)


def fetch(work):
    subprocess.run(["npm", "pack", "--silent", "%s@%s" % (PACKAGE, VERSION)], cwd=work, check=True,
                   capture_output=True)
    tgz = [f for f in os.listdir(work) if f.endswith(".tgz")][0]
    with tarfile.open(os.path.join(work, tgz)) as t:
        t.extractall(work)
    return os.path.join(work, "package")


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../..")
    data = os.path.join(root, "server/media/data")
    group = labels()
    names, keywords = annotations()
    base = lambda e: e[0] if e else e  # a sequence's group is its first character's
    things = {}  # emoji -> (where, scale, set of words)

    def take(word, emoji):
        if not HAN.match(word) or len(word) > 6 or set(word) & NOT_THINGS:
            return
        where = placement(emoji, group.get(base(emoji)))
        if where:
            things.setdefault(emoji, (where[0], where[1], set()))[2].add(word)

    # A pictograph's own name names it, and so does a keyword that shares a character with the
    # name ("烛光" for the candle, not "燃烧"). Heads and faces are not the whole animal.
    said = {}
    for emoji, name in names.items():
        if name.endswith("脸") or name.endswith("头"):
            continue
        said[emoji] = [name] + [w for w in keywords.get(emoji, []) if set(w) & set(name)]
        for w in said[emoji]:
            take(w, emoji)
    # The input method's words, where one contains such a name and little more ("小猫", "猫咪";
    # so "元素" is not taken as a drop of water).
    for word, emojis in simplified_words():
        for emoji in emojis:
            if any(s in word and len(word) <= len(s) + 1 for s in said.get(emoji, [])):
                take(word, emoji)
                break
    # A word names one thing: the pictograph whose own name it is, else the first that claimed
    # it by code point order ("鱼" is the fish, not the octopus whose keyword it also is).
    claimed = {}
    for emoji in sorted(things, key=cp_file):
        for w in sorted(things[emoji][2]):
            if names.get(emoji) == w or w not in claimed:
                if w not in claimed or names.get(claimed[w]) != w:
                    claimed[w] = emoji

    with tempfile.TemporaryDirectory() as work:
        package = fetch(work)
        out_dir = os.path.join(data, "things")
        shutil.rmtree(out_dir, ignore_errors=True)
        os.makedirs(out_dir)
        lines = []
        for emoji in sorted(things, key=cp_file):
            where, scale, _ = things[emoji]
            words = sorted(w for w, e in claimed.items() if e == emoji)
            source = os.path.join(package, cp_file(emoji) + ".svg")
            if not words or not os.path.exists(source):
                continue
            shutil.copy(source, out_dir)
            lines.append("%s\t%s\t%.2f\t%s" % (cp_file(emoji), where, scale, " ".join(words)))
        with open(os.path.join(data, "things.tsv"), "w", encoding="utf-8") as f:
            f.write("# Drawable things: pictograph file, where it stands, height against a grown-up, "
                    "the words that name it.\n# Generated by tools/things/make-things.py from "
                    "rime-data-emoji and unicode-cldr-core; %s %s.\n" % (PACKAGE, VERSION))
            f.write("\n".join(lines) + "\n")
        with open(os.path.join(out_dir, "ATTRIBUTION"), "w", encoding="utf-8") as f:
            f.write(ATTRIBUTION % {"version": VERSION})
            f.write("\n---- %s %s package licence ----\n" % (PACKAGE, VERSION))
            f.write(open(os.path.join(package, "license"), encoding="utf-8").read())
        copyright_file = os.path.join(root, "packaging/debian/copyright")
        kept = open(copyright_file, encoding="utf-8").read().split("\nFiles: server/media/data/things")[0]
        with open(copyright_file, "w", encoding="utf-8") as f:
            f.write(kept.rstrip("\n") + "\n" + COPYRIGHT % {"version": VERSION})
        print("%d things, %d words" % (len(lines), sum(len(l.split("\t")[3].split()) for l in lines)))


ATTRIBUTION = """The pictographs in this folder are a subset of Twemoji, from the npm package
@twemoji/svg %(version)s.

Graphics: Copyright 2019 Twitter, Inc and other contributors; Copyright 2023 jdecked and other
contributors (Twemoji). Licensed under CC-BY 4.0:
https://creativecommons.org/licenses/by/4.0/
The files are unchanged; the painter scales, tints and restyles them when it draws a picture.

The words that name them (../things.tsv) are derived from:
- rime-data-emoji (Debian), opencc/emoji_word.txt: Copyright 雪齋, Kunki Chou, GONG Chen;
  LGPL-3 (converted to simplified characters with OpenCC).
- unicode-cldr-core (Debian), common/annotations/zh.xml and common/properties/labels.txt:
  Copyright Unicode, Inc.; Unicode License (see /usr/share/doc/unicode-cldr-core/copyright).
"""

COPYRIGHT = """
Files: server/media/data/things/*
Copyright: 2019 Twitter, Inc and other contributors
           2023 jdecked and other contributors
Comment: Twemoji graphics, a subset of the npm package @twemoji/svg %(version)s, unchanged.
License: CC-BY-4.0
 Creative Commons Attribution 4.0 International:
 https://creativecommons.org/licenses/by/4.0/legalcode

Files: server/media/data/things.tsv
Copyright: 雪齋 <leoyoontsaw@gmail.com>, Kunki Chou, GONG Chen (rime-emoji word list)
           Unicode, Inc. (CLDR annotations and labels)
Comment: Derived from Debian's rime-data-emoji (opencc/emoji_word.txt, converted to simplified
 characters) and unicode-cldr-core (common/annotations/zh.xml, common/properties/labels.txt)
 by tools/things/make-things.py.
License: LGPL-3 and Unicode-DFS-2016
 LGPL-3: see /usr/share/common-licenses/LGPL-3 on Debian systems.
 Unicode-DFS-2016: see /usr/share/doc/unicode-cldr-core/copyright on Debian systems.
"""

if __name__ == "__main__":
    main()
