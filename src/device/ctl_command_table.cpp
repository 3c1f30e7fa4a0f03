// The commands of rodentctl. One row per command.
#include "device/ctl_commands.h"

namespace rodent {

const std::vector<CtlCommand>& CtlCommandTable() {
  static const std::vector<CtlCommand> table = {
      {"list", "list the attached mice: model, type, connection, link, codes, battery", &CtlList},
  };
  return table;
}

}  // namespace rodent
