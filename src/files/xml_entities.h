#pragma once
// Named character entities of XML ("apos") and HTML 4.01.
#include <string_view>

namespace rodent {

// Code point of the named entity `name` (without '&' and ';'), or 0 when there
// is none. Letter case is ignored, but an entity spelt exactly as asked wins
// over one that differs only in case ("Dagger" is U+2021, "dagger" U+2020).
char32_t LookupNamedEntity(std::u16string_view name);

}  // namespace rodent
