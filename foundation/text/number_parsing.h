#pragma once

#include <cstdint>

#include "foundation/math/optional.h"
#include "foundation/text/shared_string.h"

namespace Util {

// Text to numbers, as the members of the same names. The text may carry white
// space around the number and any of '.', ',' and the user's decimal
// separator as its decimal point; full-width digits, signs and stops count as
// their ASCII forms. Integers take one sign ('+' only for the unsigned forms)
// and digits of `base` (2 to 36, letters in either case) and must fit the type.
Optional<std::uint64_t> ToUInt64(const SharedString& text, unsigned base = 10);
Optional<std::int64_t> ToInt64(const SharedString& text, unsigned base = 10);
Optional<std::uint32_t> ToUInt(const SharedString& text, unsigned base = 10);
Optional<std::int32_t> ToInt(const SharedString& text, unsigned base = 10);
Optional<std::uint16_t> ToUShort(const SharedString& text, unsigned base = 10);
Optional<std::int16_t> ToShort(const SharedString& text, unsigned base = 10);
Optional<double> DoubleValue(const SharedString& text);
Optional<float> FloatValue(const SharedString& text);

}  // namespace Util
