/*
 * Builds an article from a writing template's layout and the user's field values, then cuts it
 * into timed pieces that imitate a streaming text generator. compose checks each form field in
 * layout order and gathers the values by name. The first choice field's option picks the tone,
 * whose wording joins the values before the template paragraphs' {name} placeholders are filled.
 * streamPieces needs only the finished article and appends a completion marker and a JSON summary
 * after the text.
 */
#include "Copywriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {

// The client may send a field typed as a number; it counts as the text of that number.
std::optional<QString> fieldText(const QJsonValue &value)
{
    // Numbers are written with up to 15 significant digits, so 3 becomes "3" and 2.5 becomes
    // "2.5"; booleans, arrays and objects give no value.
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 15);
    return std::nullopt;
}

} // namespace

Copywriter::Result Copywriter::compose(const QJsonObject &layout, const QJsonObject &fields)
{
    Result result;
    QHash<QString, QString> values;
    QString tone;
    bool firstText = true;
    for (const QJsonValue &value : layout.value(QStringLiteral("layout_form")).toArray()) {
        const QJsonObject field = value.toObject();
        const QString name = field.value(QStringLiteral("form_name")).toString();
        const QString title = field.value(QStringLiteral("form_title")).toString(name);
        const QJsonValue sent = fields.value(name);
        // An absent or null field counts as empty; any other value that is neither text nor number
        // stops the whole compose with an error.
        if (!sent.isUndefined() && !sent.isNull() && !fieldText(sent)) {
            result.error = QStringLiteral("“%1”必须是文本").arg(title);
            return result;
        }
        const QString text = fieldText(sent).value_or(QString()).trimmed();
        if (field.value(QStringLiteral("form_type")).toString() == QLatin1String("text")) {
            const int maxLen = field.value(QStringLiteral("form_max_len")).toInt();
            // Only the first text field of the layout is required; later text fields may stay
            // empty and then drop the paragraphs that use them.
            if (firstText && text.isEmpty()) {
                result.error = QStringLiteral("“%1”不能为空").arg(title);
                return result;
            }
            // Length is counted in UTF-16 units, so a character outside the basic plane counts as
            // two; a max of 0 or an absent max means no limit.
            if (maxLen > 0 && text.size() > maxLen) {
                result.error = QStringLiteral("“%1”最多%2个字").arg(title).arg(maxLen);
                return result;
            }
            firstText = false;
            values.insert(name, text);
        } else {
            const QJsonArray options = field.value(QStringLiteral("form_options")).toArray();
            // An empty choice falls back to the field's default, which must itself be one of the
            // options.
            QString choice
                = text.isEmpty() ? field.value(QStringLiteral("form_default_value")).toString() : text;
            if (!options.contains(choice)) {
                QStringList choices;
                for (const QJsonValue &option : options)
                    choices << option.toString();
                result.error
                    = QStringLiteral("“%1”只能选择：%2").arg(title, choices.join(QStringLiteral("、")));
                return result;
            }
            values.insert(name, choice);
            if (tone.isEmpty())
                tone = choice;
        }
    }

    // The wording goes in after the fields, so a wording key overrides a field of the same name;
    // an unknown tone adds nothing.
    const QJsonObject wording = layout.value(QStringLiteral("tones")).toObject().value(tone).toObject();
    for (auto it = wording.constBegin(); it != wording.constEnd(); ++it)
        values.insert(it.key(), it.value().toString());

    static const QRegularExpression placeholder(QStringLiteral("\\{([a-z_]+)\\}"));
    QStringList paragraphs;
    for (const QJsonValue &value : layout.value(QStringLiteral("paragraphs")).toArray()) {
        QString paragraph = value.toString();
        bool missing = false;
        QString out;
        qsizetype last = 0;
        for (auto match = placeholder.globalMatch(paragraph); match.hasNext();) {
            const auto m = match.next();
            const QString filled = values.value(m.captured(1));
            // An unknown placeholder name counts as empty too: with city empty, "Visit {shop} in
            // {city}." is dropped while "Open daily." is kept.
            missing = missing || filled.isEmpty();
            out += paragraph.mid(last, m.capturedStart() - last) + filled;
            last = m.capturedEnd();
        }
        out += paragraph.mid(last);
        // A paragraph built around an optional field the user left empty is left out.
        if (!missing && !out.trimmed().isEmpty())
            paragraphs << out;
    }
    result.article = paragraphs.join(QLatin1Char('\n'));
    return result;
}

std::vector<Copywriter::Piece> Copywriter::streamPieces(const QString &article)
{
    std::vector<Piece> pieces;
    const QList<uint> codePoints = article.toUcs4();
    for (qsizetype i = 0; i < codePoints.size();) {
        // Piece length in code points cycles with position: i=0 gives 2, i=2 gives 2, i=4 gives 3,
        // i=7 gives 4, i=11 gives 5, i=16 gives 3. Slicing code points keeps surrogate pairs
        // whole.
        const qsizetype n = std::min<qsizetype>(2 + (i / 3) % 4, codePoints.size() - i);
        const QString text
            = QString::fromUcs4(reinterpret_cast<const char32_t *>(codePoints.constData() + i), n);
        // A little longer after the end of a sentence, as someone writing would pause.
        const bool sentenceEnd = text.contains(QRegularExpression(QStringLiteral("[。！？\\n]")));
        pieces.push_back({text.toStdString(), sentenceEnd ? 160 : 60});
        i += n;
    }
    // The marker and the summary each leave as a packet of their own.
    pieces.push_back({"[DONE]", 150});
    const QJsonObject summary{{QStringLiteral("code"), 10000},
        {QStringLiteral("message"), QStringLiteral("成功")},
        {QStringLiteral("data"),
            QJsonObject{{QStringLiteral("answer"), article},
                {QStringLiteral("answer_type"), QStringLiteral("text")}}}};
    const std::string json = QJsonDocument(summary).toJson(QJsonDocument::Compact).toStdString();
    // QJsonObject writes keys in sorted order, so "code" comes before "data": the first piece is
    // {"code":10000, and the second carries the data object and the message.
    const size_t cut = json.find("\"data\"");
    pieces.push_back({json.substr(0, cut), 150});
    pieces.push_back({json.substr(cut), 150});
    return pieces;
}
