/*
 * Turns the catalogue reply into the model's option lists and the selection's defaults. Each list
 * is read through JsonRecords. The first entry whose is_default is numeric 1 goes into the
 * selection. The voices then get the no-narration entry in front, and all three lists replace the
 * model's.
 */
#include "CreationCatalogue.h"

#include "AppModel.h"
#include "CreationSelection.h"
#include "Envelope.h"
#include "JsonRecords.h"

#include <optional>

namespace {

// The entries of a catalogue list; anything that is not a list counts as empty and
// anything in it that is not an entry is left out.
QVariantList entries(const QVariantMap &data, const QString &key)
{
    return JsonRecords::records(data.value(key));
}

// Later flagged entries are ignored; nullopt leaves that part of the selection as it was.
std::optional<QVariantMap> firstDefault(const QVariantList &list)
{
    for (const QVariant &entry : list) {
        const QVariantMap map = entry.toMap();
        if (isDefaultFlag(map.value(QStringLiteral("is_default"))))
            return map;
    }
    return std::nullopt;
}

} // namespace

bool isDefaultFlag(const QVariant &value)
{
    // Examples: 1, 1LL and 1.0 give true; "1", true, 2 and a missing value give false.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return value.toDouble() == 1.0;
    default:
        return false;
    }
}

bool applyCreationCatalogue(const QVariantMap &reply, AppModel *model, CreationSelection *selection)
{
    // Nothing in the model or selection is touched before this check passes.
    if (!Envelope::hasCode(reply))
        return false;
    const QVariant dataValue = reply.value(QStringLiteral("data"));
    // If data is not an object, every list comes out empty: the model gets empty styles and sizes,
    // and voices holding only the no-narration entry.
    const QVariantMap data = dataValue.typeId() == QMetaType::QVariantMap ? dataValue.toMap() : QVariantMap();

    const QVariantList styles = entries(data, QStringLiteral("styles"));
    if (const auto style = firstDefault(styles))
        selection->setStyleId(Envelope::idText(style->value(QStringLiteral("style_id"))));
    const QVariantList sizes = entries(data, QStringLiteral("sizes"));
    if (const auto size = firstDefault(sizes))
        selection->setSize(*size);
    QVariantList voices = entries(data, QStringLiteral("commentators"));
    if (const auto voice = firstDefault(voices))
        selection->setVoice(*voice);
    // Prepended after the default search, so this entry is never picked as default; its "0" id and
    // its speed keep commentatorId() and voiceSpeed() non-empty.
    voices.prepend(QVariantMap{{QStringLiteral("commentator_id"), QStringLiteral("0")},
        {QStringLiteral("voice_speed"), QString::fromLatin1(silentVoiceSpeed)}});

    model->setStyles(styles);
    model->setSizes(sizes);
    model->setVoices(voices);
    return true;
}
