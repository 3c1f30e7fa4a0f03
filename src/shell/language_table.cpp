/*
 * Reads, decodes, parses and caches per-language INI text files, and answers lookups with an
 * English fallback. Lookup fixes the language once and asks LookupIn, which gets the parsed file
 * from Load. Load stats the file under the mutex and reuses the cached entry when the identity and
 * time stamp match. Otherwise it reads, decodes and parses the file again. Entries are shared_ptr
 * to const, so a caller keeps its copy even if Load later replaces or erases the cache entry.
 */
#include "shell/language_table.h"

#include <sys/stat.h>

#include "common/file_read.h"
#include "common/text.h"

namespace rodent {

// These fields hold the file's identity and time stamp as stat saw them before the read. Load
// compares them with a fresh stat to decide whether the entry is current.
struct LanguageTable::Parsed {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec mtime{};
  // section name (lower case) -> key (lower case) -> text
  std::map<std::u16string, std::map<std::u16string, std::u16string>> sections;
};

namespace {

std::u16string Lower(std::u16string s) {
  for (auto& c : s) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return s;
}

std::u16string Trim(const std::u16string& s) {
  auto space = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\v' || c == u'\f'; };
  size_t b = 0, e = s.size();
  while (b < e && space(s[b])) ++b;
  while (e > b && space(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Cuts to at most `max` units without leaving half of a surrogate pair.
std::u16string Cut(std::u16string s, size_t max) {
  if (s.size() <= max) return s;
  s.resize(max);
  // A high surrogate left last has lost its low half to the resize. Dropping it means a cut at 259
  // can give 258 units.
  if (!s.empty() && s.back() >= 0xD800 && s.back() <= 0xDBFF) s.pop_back();
  return s;
}
}  // namespace

std::u16string DecodeLanguageFile(const std::string& bytes) {
  auto u8 = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  // FF FE selects little-endian and FE FF big-endian. The BOM is skipped, and the loop bound drops
  // an odd trailing byte, so FF FE 41 00 42 decodes to "A".
  if (bytes.size() >= 2 && ((u8(0) == 0xFF && u8(1) == 0xFE) || (u8(0) == 0xFE && u8(1) == 0xFF))) {
    const bool little = u8(0) == 0xFF;
    std::u16string out;
    out.reserve(bytes.size() / 2);
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      out += little ? static_cast<char16_t>(u8(i) | (u8(i + 1) << 8))
                    : static_cast<char16_t>((u8(i) << 8) | u8(i + 1));
    }
    // A surrogate without its partner becomes U+FFFD, as an invalid UTF-8
    // sequence does: every text is well-formed UTF-16.
    auto high = [](char16_t c) { return c >= 0xD800 && c <= 0xDBFF; };
    auto low = [](char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; };
    for (size_t i = 0; i < out.size(); ++i) {
      if (high(out[i]) && i + 1 < out.size() && low(out[i + 1])) {
        ++i;
      } else if (high(out[i]) || low(out[i])) {
        out[i] = 0xFFFD;
      }
    }
    return out;
  }
  if (bytes.size() >= 3 && u8(0) == 0xEF && u8(1) == 0xBB && u8(2) == 0xBF) {
    return FromUtf8(std::string_view(bytes).substr(3));
  }
  return FromUtf8(bytes);
}

namespace {

void Parse(const std::u16string& text, LanguageTable::Parsed* out) {
  std::map<std::u16string, std::u16string>* section = nullptr;
  size_t pos = 0;
  // The `<=` lets a final line without a newline be read; after the last line, pos becomes size +
  // 1 and the loop ends. Trim removes '\r', so CRLF files parse alike.
  while (pos <= text.size()) {
    size_t end = text.find(u'\n', pos);
    if (end == std::u16string::npos) end = text.size();
    std::u16string line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line[0] == u';') continue;
    if (line[0] == u'[') {
      size_t close = line.find(u']');
      if (close == std::u16string::npos) continue;
      // Section names are lower-cased, and a repeated header reopens the same map, so two [LAN]
      // blocks merge. Text after the ']' is ignored.
      section = &out->sections[Lower(Trim(line.substr(1, close - 1)))];
      continue;
    }
    // Key lines before the first section header are dropped.
    if (!section) continue;
    size_t eq = line.find(u'=');
    if (eq == std::u16string::npos) continue;
    std::u16string key = Lower(Trim(line.substr(0, eq)));
    std::u16string value = Trim(line.substr(eq + 1));
    // A value wrapped in matching quotes loses them.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    // Keys are lower-cased like section names. The length cut applies after the quotes are
    // removed.
    section->emplace(std::move(key), Cut(std::move(value), LanguageTable::kMaxTextLength));  // first wins
  }
}

}  // namespace

LanguageTable::LanguageTable(std::string program_folder) : folder_(std::move(program_folder)) {}

std::string LanguageTable::FilePath(int lcid) const {
  return folder_ + "language/" + std::to_string(lcid) + ".lan";
}

std::shared_ptr<const LanguageTable::Parsed> LanguageTable::Load(int lcid) {
  const std::string path = FilePath(lcid);
  struct stat st;
  std::lock_guard lock(mutex_);
  // A missing, non-regular or oversized file also evicts any cached copy, so a removed file stops
  // answering at once.
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<unsigned long long>(st.st_size) > kMaxFileBytes) {
    cache_.erase(lcid);
    return nullptr;
  }
  auto it = cache_.find(lcid);
  if (it != cache_.end()) {
    const Parsed& p = *it->second;
    // Device and inode catch a file replaced by rename, even when its size and time stamp match.
    if (p.device == st.st_dev && p.inode == st.st_ino && p.size == st.st_size &&
        p.mtime.tv_sec == st.st_mtim.tv_sec && p.mtime.tv_nsec == st.st_mtim.tv_nsec) {
      return it->second;
    }
  }
  // Only a regular file of at most kMaxFileBytes is read: the file may have
  // been replaced since the stat above.
  std::string bytes;
  if (ReadRegularFile(path, kMaxFileBytes, &bytes) != FileReadResult::kOk) {
    cache_.erase(lcid);
    return nullptr;
  }
  auto parsed = std::make_shared<Parsed>();
  parsed->device = st.st_dev;
  parsed->inode = st.st_ino;
  parsed->size = st.st_size;
  parsed->mtime = st.st_mtim;
  Parse(DecodeLanguageFile(bytes), parsed.get());
  cache_[lcid] = parsed;
  return parsed;
}

std::u16string LanguageTable::LookupIn(int lcid, const std::u16string& section, int id) {
  auto parsed = Load(lcid);
  if (!parsed) return {};
  auto s = parsed->sections.find(section);
  if (s == parsed->sections.end()) return {};
  auto t = s->second.find(ToU16(id));
  return t == s->second.end() ? std::u16string() : t->second;
}

std::u16string LanguageTable::Lookup(const std::string& section, int id) {
  const std::u16string name = Lower(FromUtf8(section));
  // The language is read once, so both lookups and the fallback test agree even if set_language
  // runs meanwhile. An empty value in the current file also falls through to 1033.
  const int lcid = language();
  std::u16string text = LookupIn(lcid, name, id);
  if (text.empty() && lcid != kFallbackLanguage) text = LookupIn(kFallbackLanguage, name, id);
  return text;
}

}  // namespace rodent
