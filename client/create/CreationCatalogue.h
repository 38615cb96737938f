#pragma once

#include <QVariantMap>

class AppModel;
class CreationSelection;

// The speed the no-narration entry carries, so that it passes the checks and is submitted.
inline constexpr const char *silentVoiceSpeed = "1.0";

// Takes the option catalogue from the reply of the catalogue request: styles, sizes and
// voices into the model (the voices behind the no-narration entry), and the entries marked
// as default into the selection. Returns false, changing nothing, for any code but success.
bool applyCreationCatalogue(const QVariantMap &reply, AppModel *model, CreationSelection *selection);

// True when `value` is the integer 1 (a text "1" is not).
bool isDefaultFlag(const QVariant &value);
