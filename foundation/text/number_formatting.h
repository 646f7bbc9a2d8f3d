#pragma once

#include "foundation/text/shared_string.h"

namespace Util {

// Numbers in text, in two forms kept apart. Texts for people carry the user's
// decimal separator (SharedString::Number and FormatDouble); texts for the
// standard library's parser carry the decimal point of the current C locale,
// which is what NormalizeNumberText makes of a number typed in any of them.
//
// The integer formatters (FormatUInt32 .. FormatInt64) are declared with
// SharedString, whose Number and Arg forward to them.

// Folds '.', ',' and the user's decimal separator into the current locale's
// decimal point and trims white space at both ends; text that is not plain
// ASCII is read as UTF-8, with full-width digits, minus signs and full stops
// (and the ideographic full stop) taken as their ASCII forms. A null or
// empty text comes back as it is.
SharedString NormalizeNumberText(const SharedString& text);

}  // namespace Util
