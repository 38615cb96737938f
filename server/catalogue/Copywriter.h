#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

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
};
