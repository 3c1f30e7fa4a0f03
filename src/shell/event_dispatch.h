#pragma once
// The main window's control-event routing: a fixed table from control id (and
// message kind) to the part of the window that owns the control.
//
// Order of the rules:
//  1. Ids whose handler takes every kind (the handler filters): 48 and the
//     edit fields, sliders and lists listed in the table.
//  2. Any other event whose kind is not 2 (a click) answers 0.
//  3. Kind 2 is routed by id; an id outside the table answers 0.
// Modifier toggles 94..97 and the light colour slots 218..224 answer 1 without
// any action (their state is read later).
#include <cstddef>

#include "ui/ui_types.h"

namespace rodent {

enum class Owner {
  kNone,      // not routed: answers 0
  kNoAction,  // answered 1, nothing happens
  kFrame,     // frame controls, tabs, device list, factory reset buttons, links
  kKeyPage,
  kDpiPage,
  kMacroPage,
  kLightPage,
  kDevicePage,
  kSettingsPage,
};

struct DispatchRule {
  int first;
  int last;
  bool every_kind;  // the handler receives every kind
  Owner owner;
};

// Who handles (id, kind); kNone when the event answers 0.
Owner RouteOf(int id, int kind);

// The table itself (for tests and tools).
const DispatchRule* DispatchRules(size_t* count);

// Receives the routed events.
class DispatchTarget {
 public:
  virtual ~DispatchTarget() = default;
  virtual int HandleControl(Owner owner, int id, int kind, WParam w, LParam l) = 0;
};

// The whole rule: route, then let the owner answer.
int Dispatch(DispatchTarget& target, int id, int kind, WParam w, LParam l);

}  // namespace rodent
