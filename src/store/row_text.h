#pragma once
// Text columns of a result row as UTF-16.
#include <string>

#include "common/text.h"
#include "store/sqlite_db.h"

namespace rodent {

// A NULL column reads as the empty text.
inline std::u16string ColumnText(const SQLiteStatement& statement, int column) {
  const char* text = statement.GetText(column);
  return text ? FromUtf8(text) : std::u16string();
}

}  // namespace rodent
