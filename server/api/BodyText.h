#pragma once

#include "ApiRouter.h"

// JSON can spell a text that has no UTF-8 form: a lone surrogate such as "\ud800". Handlers
// that keep or repeat what they are sent check the body first, so such a text is refused as a
// bad request instead of reaching the database or a reply.
namespace BodyText {

// True when every key and text in the body is valid Unicode; otherwise answers 40000.
bool isValid(ApiRouter::Call &call);

} // namespace BodyText
