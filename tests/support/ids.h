#pragma once
// A control id as a number, for the id ranges of a page ("the fourth slot":
// Id(LightId::kSlotFirst, 3)) and for lists of ids of mixed pages.
#include "ui/ui_types.h"

namespace rodent::test {

template <class E>
  requires kControlIdEnum<E>
constexpr int Id(E first, int offset = 0) {
  return static_cast<int>(first) + offset;
}

}  // namespace rodent::test
