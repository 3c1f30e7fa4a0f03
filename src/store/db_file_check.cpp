#include "store/db_file_check.h"

#include <sqlite3.h>

#include <ctime>
#include <string>

#include "store/sqlite_db.h"

namespace rodent {
namespace {

bool IsDamageCode(int rc) {
  // Extended result codes keep their primary code in the low byte, so extended forms of the
  // corrupt and not-a-database codes count as damage too.
  const int primary = rc & 0xFF;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

std::filesystem::path WithSuffix(const std::filesystem::path& file, const char* suffix) {
  std::filesystem::path p = file;
  p += suffix;
  return p;
}

}  // namespace

FileHealth CheckDatabase(SQLiteDB& db) {
  std::string first_row;
  const int rc = db.QueryText("PRAGMA quick_check", first_row);
  // quick_check answers "ok" in its first row when it finds nothing; any other first row describes
  // damage. When no row comes back, only a damage code means broken, and a busy lock or I/O error
  // leaves the file alone.
  if (rc == SQLITE_ROW) return first_row == "ok" ? FileHealth::kHealthy : FileHealth::kBroken;
  return IsDamageCode(rc) ? FileHealth::kBroken : FileHealth::kUnavailable;
}

std::filesystem::path BrokenFileName(const std::filesystem::path& file,
                                     std::chrono::system_clock::time_point now) {
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  const std::string base = file.filename().string() + ".broken-" + stamp;
  std::filesystem::path candidate = file.parent_path() / base;
  std::error_code ec;
  // Numbering starts at 2. A name also counts as taken when its -wal file exists, because
  // MoveAside gives the log the chosen name plus that suffix.
  for (int n = 2; std::filesystem::exists(candidate, ec) ||
                  std::filesystem::exists(WithSuffix(candidate, "-wal"), ec);
       ++n) {
    candidate = file.parent_path() / (base + "-" + std::to_string(n));
  }
  return candidate;
}

std::filesystem::path MoveAside(const std::filesystem::path& file) {
  const std::filesystem::path target = BrokenFileName(file, std::chrono::system_clock::now());
  std::error_code ec;
  std::filesystem::rename(file, target, ec);
  if (ec) return {};
  // A log left beside the new file would be replayed into it: keep it with
  // the file it belongs to.
  for (const char* suffix : {"-wal", "-journal"}) {
    const auto companion = WithSuffix(file, suffix);
    if (std::filesystem::exists(companion, ec)) {
      std::filesystem::rename(companion, WithSuffix(target, suffix), ec);
      if (ec) std::filesystem::remove(companion, ec);
    }
  }
  std::filesystem::remove(WithSuffix(file, "-shm"), ec);
  return target;
}

}  // namespace rodent
