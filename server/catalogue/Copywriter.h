#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>
#include <string>
#include <vector>

// Writes the article of a writing template from the fields the user filled in: the
// template's paragraphs, with the typed texts and the wording of the chosen options put in.
// No outside model is involved.
class Copywriter
{
public:
    struct Result
    {
        QString article;
        QString error; // set when the fields do not fit the template
    };

    static Result compose(const QJsonObject &layout, const QJsonObject &fields);

    // The article as a text generator streams it: pieces of a few characters at a reading
    // pace, the marker "[DONE]", then the JSON summary in two pieces. Each piece is sent
    // `delayMs` after the one before; the transport only has to write them in order.
    struct Piece
    {
        std::string bytes;
        int delayMs = 0;
    };
    static std::vector<Piece> streamPieces(const QString &article);
};
