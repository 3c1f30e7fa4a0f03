// The commands of rodentctl, the same in rodentctl and in the window that
// runs them handed over. One row per command.
#include "app/ctl/ctl_commands.h"
#include "app/ctl/ctl_key.h"
#include "app/ctl/ctl_light.h"
#include "app/ctl/ctl_macro.h"
#include "app/ctl/ctl_profile.h"
#include "app/ctl/ctl_settings.h"

namespace rodent {

namespace {

// The table is a function-local static, so it is built on first use. The set row is the only shown
// row without a fifth value, so it gets the field's default instead of true.
std::vector<CtlCommand>& Table() {
  static std::vector<CtlCommand> table = {
      {"list", "list the attached mice: model, type, connection, link, codes, battery", &CtlList, &CtlListUsage,
       true},
      {"show", "the selected mouse's settings as read, one per line ([--type=N])", &CtlShow, &CtlShowUsage, true},
      {"set", "change settings: set [--type=N] rate HZ | dpi V[:#RRGGBB],... | stage N | liftoff 1|2 | "
              "sensor OPTIONS | sleep MIN | wake on|off | lights-off on|off | response MS", &CtlSet, &CtlSetUsage},
      {"light", "lighting: light | light set MODE [brightness=0..4] [speed=0..4] [colour=#RRGGBB] "
                "[colours=#RRGGBB,...] | light reset (MODE: off flow breathing steady neon wave)", &CtlLight, &CtlLightUsage,
       true},
      CtlProfileCommand(),
      CtlMacroCommand(),
      CtlKeyCommand(),
  };
  return table;
}

}  // namespace

// Callers get a read-only view; AddCtlCommand is the one way to add a row.
const std::vector<CtlCommand>& CtlCommandTable() { return Table(); }

// Adds nothing when a row of that name already exists, so the first row of a name stays. push_back
// can reallocate the vector, which invalidates pointers returned earlier by FindCtlCommand.
void AddCtlCommand(const CtlCommand& command) {
  if (!FindCtlCommand(command.name)) Table().push_back(command);
}

}  // namespace rodent
