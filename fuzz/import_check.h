#pragma once
// Shared by the exchange import targets: the language texts and the checks
// run after an import (the database: fresh_db.h).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/text.h"
#include "common/texts.h"
#include "fresh_db.h"
#include "scratch.h"
#include "store/settings_db.h"

namespace rodent::fuzz {

// Language text 61 names the default profiles.
struct Texts : TextSource {
  std::u16string Text(int id) override { return id == 61 ? std::u16string(u"Profile") : u"#" + ToU16(id); }
};

inline void Fail(const std::string& what) {
  std::fprintf(stderr, "check failed: %s\n", what.c_str());
  std::abort();
}

}  // namespace rodent::fuzz
