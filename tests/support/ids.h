#pragma once
// A control id's number, where a test needs a plain int: lists of ids of
// different pages, a table field, a direct OnMessage call. Ids inside a range
// come from IdAt (Id(IdAt(LightId::kSlotFirst, 3)) is the fourth slot).
#include "ui/ui_types.h"

namespace rodent::test {

template <class E>
  requires kControlIdEnum<E>
constexpr int Id(E id) {
  return static_cast<int>(id);
}

}  // namespace rodent::test
