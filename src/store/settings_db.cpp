// Opening, creating and closing the settings file of a device model.
#include "store/settings_db.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstring>

#include "common/text.h"
#include "store/app_rules.h"
#include "store/db_file_check.h"
#include "store/schema.h"

namespace rodent {
namespace {

// SQLite's name of a private database held in memory.
constexpr char kInMemory[] = ":memory:";

// A device_attr names a file inside the db folder, never a path.
bool IsPlainName(std::u16string_view attr) {
  // Rejects the empty name, the . and .. entries, and any slash, backslash or NUL. FileFor can
  // then only name a file directly inside db: u"../x" and u"a/b" are refused, while u"m1" gives
  // db/m1_data1.db.
  if (attr.empty() || attr == u"." || attr == u"..") return false;
  for (char16_t c : attr) {
    if (c == u'/' || c == u'\\' || c == 0) return false;
  }
  return true;
}

// Settings files hold recorded keystrokes (macros): only the user reads them.
void MakePrivate(const std::filesystem::path& path, std::filesystem::perms perms) {
  // Errors are collected in the error_code and ignored, so a failed permission change leaves the
  // path with its old mode.
  std::error_code ec;
  std::filesystem::permissions(path, perms, std::filesystem::perm_options::replace, ec);
}

void MakeFilePrivate(const std::filesystem::path& file) {
  using std::filesystem::perms;
  // Covers the database and the files SQLite may keep next to it (WAL, shared memory, rollback
  // journal). Only files that exist at this moment are changed.
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    const std::filesystem::path p = file.string() + suffix;
    std::error_code ec;
    if (std::filesystem::exists(p, ec)) MakePrivate(p, perms::owner_read | perms::owner_write);
  }
}

}  // namespace

bool SettingsDb::EnsureDataFolder(const std::filesystem::path& data_folder) {
  std::error_code ec;
  // Missing parents are created too. The result only reports whether db is a folder afterwards,
  // not whether the permission changes worked.
  std::filesystem::create_directories(data_folder / "db", ec);
  MakePrivate(data_folder, std::filesystem::perms::owner_all);
  MakePrivate(data_folder / "db", std::filesystem::perms::owner_all);
  return std::filesystem::is_directory(data_folder / "db", ec);
}

bool SettingsDb::AnyProfileNamesAProgram(const std::filesystem::path& data_folder) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(data_folder / "db", ec)) {
    const std::string name = entry.path().filename().string();
    // Names of 9 characters or fewer are skipped, so a bare "_data1.db" with no model name before
    // it never counts.
    if (name.size() <= 9 || name.compare(name.size() - 9, 9, "_data1.db") != 0) continue;
    SQLiteDB file;
    // Each file is opened read-only. A file that cannot be opened, or that has no t_profile_data
    // to prepare against, is skipped, and the scan moves on.
    if (!file.Open(entry.path().string().c_str(), SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX)) continue;
    SQLiteStatement rows;
    if (file.Prepare(rows, "SELECT app FROM t_profile_data WHERE app <> ''") != SQLITE_OK) continue;
    while (rows.Step() == SQLITE_ROW) {
      const char* app = rows.GetText(0);
      // Returns on the first profile whose app text parses to a non-empty result. A non-empty
      // column that parses to nothing does not count.
      if (app != nullptr && !ParseAppColumn(FromUtf8(app)).empty()) return true;
    }
  }
  return false;
}

SettingsDb::SettingsDb(JournalMode journal) : journal_(journal) {}

SettingsDb::~SettingsDb() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (opened_) {
    db_.Close();
    opened_ = false;
  }
}

std::filesystem::path SettingsDb::FileFor(const std::filesystem::path& data_folder,
                                          std::u16string_view device_attr) {
  // For example, <data_folder>/db/m1_data1.db for u"m1". The name is not checked here;
  // OpenForDevice checks it before calling this.
  return data_folder / "db" / (ToUtf8(device_attr) + "_data1.db");
}

OpenResult SettingsDb::OpenForDevice(const std::filesystem::path& data_folder,
                                     std::u16string_view device_attr) {
  OpenResult result;
  std::lock_guard<std::recursive_mutex> hold(lock_);
  // opened_ is cleared first, so an early return, such as a refused name, leaves the object
  // reporting not opened.
  opened_ = false;
  if (!IsPlainName(device_attr)) return result;
  const std::filesystem::path file = FileFor(data_folder, device_attr);
  path_ = file.string();

  std::error_code ec;
  // The connection follows the named file: a connection to another model's
  // file is closed in the same hold of the lock, so no operation ever sees
  // the old file under the new name (or no file between the two).
  if (db_.IsOpen() && open_file_ != file) db_.Close();
  if (std::filesystem::exists(file, ec)) {
    // The same file is already open, so it is reported ok without reopening.
    if (db_.IsOpen()) {
      result.ok = true;
    } else if (db_.Open(path_.c_str(), kOpenExisting)) {
      switch (CheckDatabase(db_)) {
        case FileHealth::kHealthy:
          // Only a healthy file gets the configured journal mode. CompleteSchemaLocked then adds
          // any tables or indexes the file lacks.
          db_.SetJournalMode(journal_);
          CompleteSchemaLocked();
          result.ok = true;
          break;
        case FileHealth::kBroken: {
          db_.Close();
          // A broken file is moved aside and a new file is made at the same path. When MoveAside
          // returns an empty path, the file stays where it is and the result stays not ok.
          result.broken_file = MoveAside(file);
          if (!result.broken_file.empty()) {
            result.recovered = true;
            result.ok = result.created = CreateSchemaLocked();
          }
          break;
        }
        // The connection is closed and the file is left in place; the result is not ok.
        case FileHealth::kUnavailable:
          db_.Close();
          break;
      }
    }
  } else {
    if (!std::filesystem::exists(file.parent_path(), ec)) {
      std::filesystem::create_directories(file.parent_path(), ec);
      MakePrivate(file.parent_path(), std::filesystem::perms::owner_all);
    }
    // Made empty with mode 0600 first, so the file is never readable by others,
    // not even for a moment; SQLite takes an empty file as a new database.
    if (!db_.IsOpen()) {
      // O_EXCL makes this fail if the file has appeared meanwhile, and O_NOFOLLOW refuses a
      // symbolic link at the path. Either failure is ignored, and CreateSchemaLocked opens
      // whatever is at the path.
      const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
      if (fd >= 0) ::close(fd);
    }
    // If the connection is still open on this path although the file no longer exists,
    // CreateSchemaLocked returns true without creating anything. created is therefore false in
    // that case.
    const bool was_open = db_.IsOpen();
    result.ok = CreateSchemaLocked();
    result.created = result.ok && !was_open;
  }
  if (result.ok) MakeFilePrivate(file);
  opened_ = result.ok;
  // open_file_ is set only on success. The next OpenForDevice compares against it to decide
  // whether the open connection can be kept.
  open_file_ = result.ok ? file : std::filesystem::path();
  return result;
}

// Any file connection is closed first, so CreateSchemaLocked opens path_, a new private in-memory
// database, and creates the full layout in it.
OpenResult SettingsDb::OpenInMemory() {
  OpenResult result;
  std::lock_guard<std::recursive_mutex> hold(lock_);
  db_.Close();
  path_ = kInMemory;
  result.ok = result.created = CreateSchemaLocked();
  opened_ = result.ok;
  open_file_.clear();
  return result;
}

OpenResult SettingsDb::OpenInMemory(std::string_view image) {
  OpenResult result;
  std::lock_guard<std::recursive_mutex> hold(lock_);
  // An in-memory connection from an earlier call is reused when no transaction is open;
  // deserializing then replaces its main database.
  const bool reuse = db_.IsOpen() && opened_ && open_file_.empty() && path_ == kInMemory && !db_.InTransaction();
  if (!reuse) {
    db_.Close();
    path_ = kInMemory;
    open_file_.clear();
    if (!db_.Open(kInMemory, kOpenCreate)) {
      opened_ = false;
      return result;
    }
  }
  // SQLite takes over the copy and frees it when the connection lets it go.
  auto* copy = static_cast<unsigned char*>(sqlite3_malloc64(image.size()));
  if (copy && !image.empty()) std::memcpy(copy, image.data(), image.size());
  // RESIZEABLE lets later writes grow the buffer. The database size and the buffer size are both
  // the image length.
  result.ok = copy && sqlite3_deserialize(db_.handle(), "main", copy, static_cast<sqlite3_int64>(image.size()),
                                          static_cast<sqlite3_int64>(image.size()),
                                          SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE) == SQLITE_OK;
  std::string count;
  // The image must contain every schema object. A valid database with any other layout is rejected
  // and the connection closed.
  result.ok = result.ok && db_.QueryText(kSchemaObjectCountSql, count) == SQLITE_ROW &&
              count == std::to_string(SchemaStatements().size());
  if (!result.ok) db_.Close();
  opened_ = result.ok;
  return result;
}

std::string SettingsDb::Image() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (!db_.IsOpen()) return {};
  sqlite3_int64 size = 0;
  unsigned char* bytes = sqlite3_serialize(db_.handle(), "main", &size, 0);
  // A null result from serialization gives an empty string, the same as a closed connection.
  // sqlite3_free accepts null.
  std::string image(reinterpret_cast<const char*>(bytes), bytes ? static_cast<size_t>(size) : 0);
  sqlite3_free(bytes);
  return image;
}

std::string SettingsDb::IntegrityCheck() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  std::string result;
  db_.QueryText("PRAGMA integrity_check", result);
  return result;
}

bool SettingsDb::Close() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  // The state is cleared before the close, so the object reports closed even if db_.Close fails.
  opened_ = false;
  open_file_.clear();
  return db_.Close();
}

bool SettingsDb::opened() const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return opened_;
}

std::string SettingsDb::path() const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return path_;
}

bool SettingsDb::FilledFromMouse() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  std::string version;
  // The flag is stored in SQLite's user_version header field. Only "1" counts as filled; any other
  // value, or a failed query, reads as not filled.
  return db_.QueryText("PRAGMA user_version", version) == SQLITE_ROW && version == "1";
}

bool SettingsDb::MarkFilledFromMouse() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  // Both setters refuse when the object is not marked opened, even if db_ has a connection.
  return opened_ && db_.Execute("PRAGMA user_version = 1") == SQLITE_OK;
}

bool SettingsDb::ForgetFilledFromMouse() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return opened_ && db_.Execute("PRAGMA user_version = 0") == SQLITE_OK;
}

void SettingsDb::set_journal_mode(JournalMode mode) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  journal_ = mode;
}

bool SettingsDb::RunTransaction(const std::function<bool()>& body) {
  // body runs with lock_ held inside BEGIN IMMEDIATE. Because the mutex is recursive, body can
  // call other SettingsDb methods. If body returns false, everything it wrote is rolled back.
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (!db_.IsOpen() || db_.InTransaction()) return false;
  SQLiteAutoTransaction transaction(&db_, "BEGIN IMMEDIATE");
  if (!transaction.begun()) return false;
  if (!body()) {
    transaction.Rollback();
    return false;
  }
  return transaction.Commit();
}

bool SettingsDb::CreateSchemaLocked() {
  // Returns true at once when a connection is already open, so nothing is created on it. Callers
  // close db_ first when they need path_ opened.
  if (db_.IsOpen()) return true;
  if (!db_.Open(path_.c_str(), kOpenCreate)) return false;
  db_.SetJournalMode(journal_);
  // One transaction: a crash during creation leaves an empty file, which the
  // next open completes, rather than half a layout.
  SQLiteAutoTransaction transaction(&db_);
  bool all_ok = true;
  for (const char* sql : SchemaStatements()) {
    if (db_.Execute(sql) != SQLITE_OK) all_ok = false;
  }
  return transaction.Commit() && all_ok;
}

bool SettingsDb::CompleteSchemaLocked() {
  std::string count;
  // The caller must hold lock_ with db_ open. For example, a file with 15 of the 16 objects runs
  // every statement again, and only the missing object is actually created.
  if (db_.QueryText(kSchemaObjectCountSql, count) != SQLITE_ROW) return false;
  if (count == std::to_string(SchemaStatements().size())) return true;
  // Creation was cut short: add what is missing ("IF NOT EXISTS" leaves the
  // rest alone).
  SQLiteAutoTransaction transaction(&db_);
  bool all_ok = true;
  for (const char* sql : SchemaStatements()) {
    if (db_.Execute(sql) != SQLITE_OK) all_ok = false;
  }
  return transaction.Commit() && all_ok;
}

}  // namespace rodent
