/*
 * Converts stored UTF-16 text to UTF-8 and writes CtlJson documents for rodentctl's --json output.
 */
#include "app/ctl/ctl_json.h"

#include "common/text.h"

namespace rodent {

std::string CtlJsonText(std::u16string_view text) { return ToUtf8(text); }

void CtlWriteJson(std::ostream& out, const CtlJson& doc) {
  out << doc.dump(2, ' ', false, CtlJson::error_handler_t::replace) << "\n";
}

}  // namespace rodent
