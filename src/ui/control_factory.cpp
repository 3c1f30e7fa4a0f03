// Makes a control from its class name (names that come as text).
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "ui/control_names.h"

namespace rodent {

std::unique_ptr<MControl> MakeControl(std::u16string_view class_name) {
  using Maker = std::function<std::unique_ptr<MControl>()>;
  static const std::map<std::u16string, Maker, std::less<>> kMakers = {
#define RODENT_CONTROL_MAKER(T) {std::u16string(ControlClass<T>::kName), [] { return std::make_unique<T>(); }},
      RODENT_CONTROL_CLASSES(RODENT_CONTROL_MAKER)
#undef RODENT_CONTROL_MAKER
  };
  auto it = kMakers.find(class_name);
  if (it == kMakers.end()) return nullptr;
  return it->second();
}

}  // namespace rodent
