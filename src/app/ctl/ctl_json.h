#pragma once
// rodentctl's --json output: one JSON document on standard output per command,
// for scripts. Keys stay in the order they are written, and a key once
// published keeps its name and meaning (add keys, never rename them).
//
//   CtlJson doc;
//   doc["profiles"] = CtlJson::array();
//   doc["profiles"].push_back({{"id", 1}, {"name", CtlJsonText(name)}, {"active", true}});
//   CtlWriteJson(ctx.out, doc);
//
// Conventions: lower-case keys with underscores, numbers as numbers with the
// unit in the key where there is one ("rate_hz", "liftoff_mm"), on/off as
// true/false, a missing value as null, lists as arrays even with one item.
#include <ostream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace rodent {

using CtlJson = nlohmann::ordered_json;

// Stored text (UTF-16) as a JSON string value.
std::string CtlJsonText(std::u16string_view text);

// Writes `doc` (indented by two) and a line end. Text that is not valid UTF-8
// is written with U+FFFD in place of the bad bytes instead of failing.
void CtlWriteJson(std::ostream& out, const CtlJson& doc);

}  // namespace rodent
