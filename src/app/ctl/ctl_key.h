#pragma once
// rodentctl's button commands, on the selected mouse and its current profile:
//   rodentctl key [--type=N] list              number, name and function of every button
//   rodentctl key [--type=N] set N FUNCTION    store the function and write the key table
//   rodentctl key [--type=N] reset             every button back to its default
// The first button keeps its click, as in the window.
#include <optional>
#include <string>
#include <vector>

#include "app/ctl/ctl_commands.h"
#include "files/device_description.h"
#include "store/records.h"

namespace rodent {

int CtlKey(CtlContext& ctx, const std::vector<std::string>& args);
std::string CtlKeyUsage();
// The command's row for AddCtlCommand.
CtlCommand CtlKeyCommand();

// `rodentctl help [COMMAND]`: the usage of one command, or of all.

// A FUNCTION word as `key set` takes it, before the macro is looked up.
struct KeyFunctionWord {
  bool restore_default = false;  // "default": the row goes
  KeyAssignment record;          // family, values and saved text (profile and key code not set)
  std::string macro;             // "macro:NAME_OR_ID": the name or id, looked up later
};
// Parses FUNCTION; nullopt with `why` set when it names no function.
std::optional<KeyFunctionWord> ParseKeyFunction(const std::string& word, std::string& why);
// A button's name as key list shows it (its language text, else its own name).
std::u16string CtlButtonName(const DeviceButton& button);
// The virtual-key code of a key name of our table (case-insensitive; blanks
// may be left out or written as '-'); 0 when none.
int KeyFromName(const std::string& name);

}  // namespace rodent
