#pragma once
// Telling a damaged settings file from one that is only busy, and moving a
// damaged file out of the way without destroying it.
#include <chrono>
#include <filesystem>

namespace rodent {

class SQLiteDB;

enum class FileHealth {
  kHealthy,      // a SQLite file that passes PRAGMA quick_check
  kBroken,       // not a SQLite file, or damaged
  kUnavailable,  // could not be read now (locked past the time-out, I/O error):
                 // leave it alone
};

// Checks the file behind an open connection without writing to it.
FileHealth CheckDatabase(SQLiteDB& db);

// "<name>.broken-YYYYMMDD-HHMMSS" (UTC), with "-2", "-3" ... appended when
// that name is taken.
std::filesystem::path BrokenFileName(const std::filesystem::path& file,
                                     std::chrono::system_clock::time_point now);

// Renames `file` to its broken name, together with its write-ahead log and
// rollback journal (so the pair can still be examined), and removes its
// shared-memory index.  Returns the new name, or an empty path when the file
// could not be renamed.
std::filesystem::path MoveAside(const std::filesystem::path& file);

}  // namespace rodent
