#include "files/xml_document.h"

#include "common/atomic_file.h"
#include "common/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "common/text.h"
#include "files/xml_entities.h"
#include "files/xml_file_codec.h"

namespace rodent {

// One element of the index. Offsets are in UTF-16 code units of the text.
struct XmlDocument::Entry {
  uint32_t start = 0;             // offset of '<'
  uint32_t length = 0;            // up to and including the '>' of the end tag
  uint32_t start_tag_length = 0;  // up to and including the '>' of the start tag
  uint32_t name_length = 0;
  uint32_t parent = 0;
  uint32_t first_child = 0;
  uint32_t last_child = 0;
  uint32_t prev = 0;
  uint32_t next = 0;
  bool empty = false;  // written as an empty-element tag
  bool error = false;  // its end tag is missing
};

// The element table: blocks of entries that are added as needed. An entry keeps
// its number (and its address) for the life of the document. Number 0 is the
// "none" entry and is never handed out.
class XmlDocument::Index {
 public:
  static constexpr uint32_t kBlockBits = 8;
  static constexpr uint32_t kBlockSize = 1u << kBlockBits;

  Entry& at(uint32_t n) { return blocks_[n >> kBlockBits][n & (kBlockSize - 1)]; }
  const Entry& at(uint32_t n) const { return blocks_[n >> kBlockBits][n & (kBlockSize - 1)]; }

  uint32_t Add() {
    const uint32_t n = ++count_;
    if ((n >> kBlockBits) >= blocks_.size()) blocks_.push_back(std::make_unique<Entry[]>(kBlockSize));
    at(n) = Entry{};
    return n;
  }
  void Clear() {
    count_ = 0;
    blocks_.clear();
    blocks_.push_back(std::make_unique<Entry[]>(kBlockSize));
  }
  uint32_t count() const { return count_; }

 private:
  uint32_t count_ = 0;
  std::vector<std::unique_ptr<Entry[]>> blocks_;
};

namespace {

// Offsets and lengths are kept in 32 bits.
constexpr size_t kMaxTextUnits = std::numeric_limits<uint32_t>::max() - 1;
constexpr size_t npos = std::u16string::npos;

inline bool IsBlank(char16_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
inline bool IsQuote(char16_t c) { return c == '"' || c == '\''; }
inline bool IsNameStart(char16_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}

// A name that AppendElement and SetAttribute accept: it must not be able to
// break the markup around it.
bool IsPlainName(std::u16string_view name) {
  if (name.empty() || !IsNameStart(name[0])) return false;
  for (char16_t c : name) {
    if (c < 0x21 || c == '<' || c == '>' || c == '/' || c == '=' || c == '"' || c == '\'' ||
        c == '&' || c == '!' || c == '?' || c == 0x7F)
      return false;
  }
  return true;
}

inline size_t FindChar(const char16_t* t, size_t n, size_t from, char16_t c) {
  for (size_t i = from; i < n; ++i) {
    if (t[i] == c) return i;
  }
  return npos;
}

inline size_t FindSeq(std::u16string_view text, size_t from, std::u16string_view seq) {
  return from > text.size() ? npos : text.find(seq, from);
}

inline int HexDigit(char16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

inline bool IsAsciiAlnum(char16_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

XmlDocument::XmlDocument() : index_(std::make_unique<Index>()) { index_->Clear(); }
XmlDocument::~XmlDocument() = default;

XmlDocument::Entry& XmlDocument::E(uint32_t n) { return index_->at(n); }
const XmlDocument::Entry& XmlDocument::E(uint32_t n) const { return index_->at(n); }

uint32_t XmlDocument::NewEntry() { return index_->Add(); }

void XmlDocument::Reset() {
  ++edit_stamp_;
  index_->Clear();
  doc_first_ = doc_last_ = 0;
  parent_ = current_ = child_ = 0;
  well_formed_ = false;
  last_result_.clear();
}

void XmlDocument::AddFault(const char* name) {
  // Each fault is named once.
  const size_t len = std::strlen(name);
  for (size_t p = last_result_.find(name); p != std::string::npos;
       p = last_result_.find(name, p + 1)) {
    const bool starts = p == 0 || last_result_[p - 1] == ' ';
    const bool ends = p + len == last_result_.size() || last_result_[p + len] == ' ';
    if (starts && ends) return;
  }
  if (!last_result_.empty()) last_result_ += ' ';
  last_result_ += name;
}

bool XmlDocument::SetText(const char16_t* text) {
  return SetText(text ? std::u16string_view(text) : std::u16string_view());
}

bool XmlDocument::SetText(std::u16string_view text) {
  Reset();
  file_encoding_.clear();
  if (text.size() > kMaxTextUnits) {
    text_.clear();
    AddFault("text_too_large");
    return false;
  }
  text_.assign(text);
  Parse();
  return well_formed_;
}

// One pass over the text. Open elements are kept on a heap stack, so the
// nesting depth costs memory in proportion to the text, never call depth.
void XmlDocument::Parse() {
  const char16_t* t = text_.data();
  const size_t n = text_.size();
  const std::u16string_view view(text_);
  std::vector<uint32_t> open;
  // Built on the first end tag that does not close the innermost element: how
  // many open elements carry each name, so that a stray end tag is recognised
  // without walking the stack.
  std::unique_ptr<std::unordered_map<std::u16string_view, uint32_t>> open_names;
  auto name_of = [&](uint32_t e) {
    return std::u16string_view(t + E(e).start + 1, E(e).name_length);
  };
  uint32_t roots = 0;
  size_t pos = 0;

  while (pos < n) {
    const size_t lt = FindChar(t, n, pos, u'<');
    if (lt == npos) break;
    if (lt + 1 >= n) {
      AddFault("unterminated_tag_syntax");
      break;
    }
    const char16_t c = t[lt + 1];

    if (c == '?') {  // processing instruction or XML declaration
      const size_t e = FindSeq(view, lt + 2, u"?>");
      if (e == npos) {
        AddFault("unterminated_tag_syntax");
        break;
      }
      pos = e + 2;
      continue;
    }

    if (c == '!') {
      if (view.compare(lt, 4, u"<!--") == 0) {
        const size_t e = FindSeq(view, lt + 4, u"-->");
        if (e == npos) {
          AddFault("comment_tag_syntax");
          break;
        }
        pos = e + 3;
      } else if (view.compare(lt, 9, u"<![CDATA[") == 0) {
        const size_t e = FindSeq(view, lt + 9, u"]]>");
        if (e == npos) {
          AddFault("cdata_section_syntax");
          break;
        }
        pos = e + 3;
      } else if (view.compare(lt, 9, u"<!DOCTYPE") == 0) {
        // Up to the '>' outside quotes, comments and the internal subset.
        size_t i = lt + 9;
        int depth = 0;
        size_t end = npos;
        while (i < n) {
          const char16_t d = t[i];
          if (IsQuote(d)) {
            const size_t q = FindChar(t, n, i + 1, d);
            if (q == npos) break;
            i = q + 1;
          } else if (d == '<' && view.compare(i, 4, u"<!--") == 0) {
            const size_t q = FindSeq(view, i + 4, u"-->");
            if (q == npos) break;
            i = q + 3;
          } else {
            if (d == '[') ++depth;
            if (d == ']' && depth > 0) --depth;
            if (d == '>' && depth == 0) {
              end = i;
              break;
            }
            ++i;
          }
        }
        if (end == npos) {
          AddFault("doctype_tag_syntax");
          break;
        }
        pos = end + 1;
      } else {
        const size_t e = FindChar(t, n, lt + 2, u'>');
        if (e == npos) {
          AddFault("exclamation_tag_syntax");
          break;
        }
        pos = e + 1;
      }
      continue;
    }

    if (c == '/') {  // end tag
      size_t i = lt + 2;
      while (i < n && !IsBlank(t[i]) && t[i] != '>' && t[i] != '<') ++i;
      const std::u16string_view name = view.substr(lt + 2, i - (lt + 2));
      while (i < n && IsBlank(t[i])) ++i;
      if (i >= n) {
        AddFault("unterminated_tag_syntax");
        break;
      }
      if (t[i] != '>') {
        // Only blanks may follow the name: "</a x>" or "</a<b>" is no end tag.
        AddFault("unterminated_tag_syntax");
        pos = i;
        continue;
      }
      const size_t gt = i;
      pos = gt + 1;
      if (!open.empty() && name_of(open.back()) == name) {
        E(open.back()).length = static_cast<uint32_t>(gt + 1 - E(open.back()).start);
        if (open_names) --(*open_names)[name];
        open.pop_back();
        continue;
      }
      if (!open.empty() && !open_names) {
        open_names = std::make_unique<std::unordered_map<std::u16string_view, uint32_t>>();
        for (uint32_t e : open) ++(*open_names)[name_of(e)];
      }
      const auto it = open_names ? open_names->find(name) : decltype(open_names->end()){};
      if (open.empty() || it == open_names->end() || it->second == 0) {
        AddFault("lone_end_tag");
        continue;
      }
      // Elements opened inside the one this tag closes lack their end tags:
      // they end where this end tag starts.
      while (name_of(open.back()) != name) {
        Entry& u = E(open.back());
        u.error = true;
        u.length = static_cast<uint32_t>(lt - u.start);
        --(*open_names)[name_of(open.back())];
        open.pop_back();
        AddFault("unended_start_tag");
      }
      E(open.back()).length = static_cast<uint32_t>(gt + 1 - E(open.back()).start);
      --it->second;
      open.pop_back();
      continue;
    }

    if (!IsNameStart(c)) {
      AddFault("first_tag_syntax");
      pos = lt + 1;
      continue;
    }

    // Start tag: the name, then attributes up to the '>' outside quotes.
    size_t i = lt + 1;
    while (i < n && !IsBlank(t[i]) && t[i] != '/' && t[i] != '>' && t[i] != '<') ++i;
    const size_t name_length = i - (lt + 1);
    size_t gt = npos;
    while (i < n) {
      const char16_t d = t[i];
      if (d == '>') {
        gt = i;
        break;
      }
      if (IsQuote(d)) {
        const size_t q = FindChar(t, n, i + 1, d);
        if (q == npos) break;
        i = q + 1;
      } else {
        ++i;
      }
    }
    if (gt == npos) {
      AddFault("unterminated_tag_syntax");
      break;
    }
    pos = gt + 1;

    const uint32_t parent = open.empty() ? 0 : open.back();
    const uint32_t e = NewEntry();
    Entry& entry = E(e);
    entry.start = static_cast<uint32_t>(lt);
    entry.start_tag_length = static_cast<uint32_t>(gt + 1 - lt);
    entry.name_length = static_cast<uint32_t>(name_length);
    entry.empty = t[gt - 1] == '/';
    LinkAfter(e, parent, parent ? E(parent).last_child : doc_last_);
    if (parent == 0 && ++roots == 2) AddFault("root_has_sibling");
    if (entry.empty) {
      entry.length = entry.start_tag_length;
    } else {
      open.push_back(e);
      if (open_names) ++(*open_names)[name_of(e)];
    }
  }

  // Whatever is still open was never closed.
  while (!open.empty()) {
    Entry& u = E(open.back());
    u.error = true;
    u.length = static_cast<uint32_t>(n - u.start);
    open.pop_back();
    AddFault("unended_start_tag");
  }
  if (roots == 0) AddFault("no_root_element");
  well_formed_ = last_result_.empty();
}

void XmlDocument::LinkAfter(uint32_t n, uint32_t parent, uint32_t prev) {
  uint32_t& first = parent ? E(parent).first_child : doc_first_;
  uint32_t& last = parent ? E(parent).last_child : doc_last_;
  Entry& e = E(n);
  e.parent = parent;
  e.prev = prev;
  if (prev) {
    e.next = E(prev).next;
    E(prev).next = n;
  } else {
    e.next = first;
    first = n;
  }
  if (e.next) {
    E(e.next).prev = n;
  } else {
    last = n;
  }
}

// ---------------------------------------------------------------------------
// Navigation

bool XmlDocument::FindNext(std::u16string_view name) {
  uint32_t s = current_ ? E(current_).next : (parent_ ? E(parent_).first_child : doc_first_);
  for (; s; s = E(s).next) {
    const Entry& e = E(s);
    if (name.empty() ||
        (e.name_length == name.size() &&
         std::u16string_view(text_.data() + e.start + 1, e.name_length) == name)) {
      current_ = s;
      child_ = 0;
      return true;
    }
  }
  return false;
}

bool XmlDocument::EnterElement() {
  if (current_ == 0) return false;
  parent_ = current_;
  current_ = child_;
  child_ = 0;
  return true;
}

bool XmlDocument::LeaveElement() {
  if (parent_ == 0) return false;
  child_ = current_;
  current_ = parent_;
  parent_ = E(current_).parent;
  return true;
}

std::u16string_view XmlDocument::TagName() const {
  if (current_ == 0) return {};
  const Entry& e = E(current_);
  return std::u16string_view(text_.data() + e.start + 1, e.name_length);
}

std::u16string_view XmlDocument::ElementText() const {
  if (current_ == 0) return {};
  const Entry& e = E(current_);
  return std::u16string_view(text_.data() + e.start, e.length);
}

// ---------------------------------------------------------------------------
// Attributes

bool XmlDocument::FindAttribute(uint32_t n, std::u16string_view name, AttrPos& pos) const {
  // The attributes of the element asked last are kept until the text changes:
  // readers ask for several attributes of one element in a row.
  if (n != attr_cache_entry_ || attr_cache_stamp_ != edit_stamp_) {
    ScanAttributes(n, attr_cache_);
    attr_cache_entry_ = n;
    attr_cache_stamp_ = edit_stamp_;
  }
  const char16_t* t = text_.data();
  for (const AttrPos& p : attr_cache_) {
    if (p.name_end - p.name_begin == name.size() &&
        std::u16string_view(t + p.name_begin, name.size()) == name) {
      pos = p;
      return true;
    }
  }
  return false;
}

void XmlDocument::ScanAttributes(uint32_t n, std::vector<AttrPos>& out) const {
  out.clear();
  const Entry& e = E(n);
  const char16_t* t = text_.data();
  size_t i = e.start + 1 + e.name_length;
  // The attributes end before "/>" or ">".
  const size_t end = e.start + e.start_tag_length - (e.empty ? 2 : 1);
  while (i < end) {
    const char16_t c = t[i];
    if (IsBlank(c) || c == '/') {
      ++i;
      continue;
    }
    if (IsQuote(c)) {  // a stray quoted text: step over it as the parser did
      const size_t q = FindChar(t, end, i + 1, c);
      i = q == npos ? end : q + 1;
      continue;
    }
    AttrPos p;
    p.name_begin = i;
    while (i < end && !IsBlank(t[i]) && t[i] != '=' && t[i] != '/' && !IsQuote(t[i])) ++i;
    p.name_end = i;
    size_t j = i;
    while (j < end && IsBlank(t[j])) ++j;
    if (j < end && t[j] == '=') {
      ++j;
      while (j < end && IsBlank(t[j])) ++j;
      p.has_value = true;
      if (j < end && IsQuote(t[j])) {
        const size_t q = FindChar(t, end, j + 1, t[j]);
        p.quoted = true;
        p.value_begin = j + 1;
        p.value_end = q == npos ? end : q;
        p.token_end = q == npos ? end : q + 1;
      } else {
        // Unquoted: up to a blank or a quote (a quote always opens a quoted
        // text for the parser, so a value never swallows one).
        p.value_begin = j;
        while (j < end && !IsBlank(t[j]) && !IsQuote(t[j])) ++j;
        p.value_end = p.token_end = j;
      }
      i = p.token_end;
    } else {
      p.value_begin = p.value_end = p.token_end = p.name_end;
    }
    if (p.name_end > p.name_begin) out.push_back(p);
    if (i == p.name_begin) ++i;  // nothing consumed: step over it
  }
}

std::u16string XmlDocument::Attribute(std::u16string_view name) const {
  AttrPos p;
  if (current_ == 0 || name.empty() || !FindAttribute(current_, name, p)) return {};
  return DecodeEntities(std::u16string_view(text_).substr(p.value_begin, p.value_end - p.value_begin));
}

bool XmlDocument::HasAttribute(std::u16string_view name) const {
  AttrPos p;
  return current_ != 0 && !name.empty() && FindAttribute(current_, name, p);
}

std::u16string XmlDocument::DecodeEntities(std::u16string_view text) {
  size_t amp = text.find(u'&');
  if (amp == std::u16string_view::npos) return std::u16string(text);
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  const size_t n = text.size();
  while (amp != std::u16string_view::npos) {
    out.append(text.substr(i, amp - i));
    i = amp + 1;
    size_t k = amp + 1;
    if (k < n && text[k] == '#') {
      ++k;
      int base = 10;
      if (k < n && (text[k] == 'x' || text[k] == 'X')) {
        base = 16;
        ++k;
      }
      const size_t digits = k;
      char32_t value = 0;
      bool too_big = false;
      for (; k < n; ++k) {
        const int d = base == 16 ? HexDigit(text[k]) : (text[k] >= '0' && text[k] <= '9' ? text[k] - '0' : -1);
        if (d < 0) break;
        if (!too_big) {
          value = value * static_cast<char32_t>(base) + static_cast<char32_t>(d);
          if (value > 0x10FFFF) too_big = true;
        }
      }
      // 0, surrogates and values beyond Unicode stand for no character.
      if (k > digits && k < n && text[k] == ';' && !too_big && value != 0 &&
          !(value >= 0xD800 && value <= 0xDFFF)) {
        AppendUtf16(out, value);
        i = k + 1;
      } else {
        out += u'&';
      }
    } else {
      while (k < n && k - (amp + 1) <= 9 && IsAsciiAlnum(text[k])) ++k;
      const size_t len = k - (amp + 1);
      const char32_t c = (len >= 1 && len <= 9 && k < n && text[k] == ';')
                             ? LookupNamedEntity(text.substr(amp + 1, len))
                             : 0;
      if (c != 0) {
        AppendUtf16(out, c);
        i = k + 1;
      } else {
        out += u'&';
      }
    }
    amp = text.find(u'&', i);
  }
  out.append(text.substr(i));
  return out;
}

std::u16string XmlDocument::EscapeValue(std::u16string_view value) {
  std::u16string out;
  out.reserve(value.size() + 8);
  for (char16_t c : value) {
    switch (c) {
      case '<': out += u"&lt;"; break;
      case '&': out += u"&amp;"; break;
      case '>': out += u"&gt;"; break;
      case '\'': out += u"&apos;"; break;
      case '"': out += u"&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// Building

void XmlDocument::ShiftSubtree(uint32_t s, int64_t delta) {
  uint32_t x = s;
  for (;;) {
    E(x).start = static_cast<uint32_t>(E(x).start + delta);
    if (E(x).first_child) {
      x = E(x).first_child;
      continue;
    }
    while (x != s && E(x).next == 0) x = E(x).parent;
    if (x == s) break;
    x = E(x).next;
  }
}

// After `delta` units were inserted inside or right after element `n` (whose
// own entry is already up to date): every element after it moves, every
// element around it grows.
void XmlDocument::GrowAncestorsAndShiftFollowing(uint32_t n, int64_t delta) {
  for (uint32_t x = n; x; x = E(x).parent) {
    for (uint32_t s = E(x).next; s; s = E(s).next) ShiftSubtree(s, delta);
    const uint32_t p = E(x).parent;
    if (p) E(p).length = static_cast<uint32_t>(E(p).length + delta);
  }
}

bool XmlDocument::ReplaceText(size_t at, size_t count, std::u16string_view with) {
  if (text_.size() - count + with.size() > kMaxTextUnits) return false;
  ++edit_stamp_;
  text_.replace(at, count, with);
  return true;
}

bool XmlDocument::AppendElement(std::u16string_view name) {
  if (!IsPlainName(name) || name.size() > kMaxTextUnits / 4) return false;
  const std::u16string tag = u"<" + std::u16string(name) + u"/>";
  const uint32_t parent = parent_;
  const uint32_t after = current_ ? current_ : (parent ? E(parent).last_child : doc_last_);
  size_t start = 0;

  if (after) {
    // On its own line after that sibling.
    const size_t at = E(after).start + E(after).length;
    const std::u16string ins = u"\r\n" + tag;
    if (!ReplaceText(at, 0, ins)) return false;
    start = at + 2;
    const uint32_t e = NewEntry();
    E(e).start = static_cast<uint32_t>(start);
    E(e).length = E(e).start_tag_length = static_cast<uint32_t>(tag.size());
    E(e).name_length = static_cast<uint32_t>(name.size());
    E(e).empty = true;
    LinkAfter(e, parent, after);
    GrowAncestorsAndShiftFollowing(e, static_cast<int64_t>(ins.size()));
    current_ = e;
  } else if (parent) {
    Entry& p = E(parent);
    std::u16string ins;
    size_t at, removed = 0;
    if (p.empty) {
      // <a .../> becomes <a ...>, the child on its own line, and </a>. Every
      // '/' and blank before the '>' goes, or "<a//>" would still end in "/>".
      at = p.start + p.start_tag_length - 1;
      while (at > p.start + 1 + p.name_length && (text_[at - 1] == '/' || IsBlank(text_[at - 1]))) --at;
      removed = p.start + p.start_tag_length - at;
      const std::u16string_view pname(text_.data() + p.start + 1, p.name_length);
      ins = u">\r\n" + tag + u"\r\n</" + std::u16string(pname) + u">";
      start = at + 3;
    } else {
      // Before the end tag (the last '<' of the element); an element whose end
      // tag is missing gets the child at its end.
      const size_t end = p.start + p.length;
      at = end;
      if (!p.error) {
        size_t k = end;
        while (k > p.start + p.start_tag_length && text_[k - 1] != '<') --k;
        if (k > p.start + p.start_tag_length && k < end && text_[k] == '/') at = k - 1;
      }
      const bool line_start = at > 0 && text_[at - 1] == '\n';
      ins = (line_start ? u"" : u"\r\n") + tag + u"\r\n";
      start = at + (line_start ? 0 : 2);
    }
    if (!ReplaceText(at, removed, ins)) return false;
    const int64_t delta = static_cast<int64_t>(ins.size()) - static_cast<int64_t>(removed);
    Entry& pe = E(parent);
    if (pe.empty) {
      pe.empty = false;
      pe.start_tag_length = static_cast<uint32_t>(at + 1 - pe.start);
    }
    pe.length = static_cast<uint32_t>(pe.length + delta);
    const uint32_t e = NewEntry();
    E(e).start = static_cast<uint32_t>(start);
    E(e).length = E(e).start_tag_length = static_cast<uint32_t>(tag.size());
    E(e).name_length = static_cast<uint32_t>(name.size());
    E(e).empty = true;
    LinkAfter(e, parent, 0);
    GrowAncestorsAndShiftFollowing(parent, delta);
    current_ = e;
  } else {
    // The first element of the document: at the end of the text.
    const size_t at = text_.size();
    const bool line_start = at == 0 || text_[at - 1] == '\n';
    const std::u16string ins = (line_start ? u"" : u"\r\n") + tag + u"\r\n";
    if (!ReplaceText(at, 0, ins)) return false;
    start = at + (line_start ? 0 : 2);
    const uint32_t e = NewEntry();
    E(e).start = static_cast<uint32_t>(start);
    E(e).length = E(e).start_tag_length = static_cast<uint32_t>(tag.size());
    E(e).name_length = static_cast<uint32_t>(name.size());
    E(e).empty = true;
    LinkAfter(e, 0, 0);
    current_ = e;
  }
  child_ = 0;
  return true;
}

bool XmlDocument::SetAttribute(std::u16string_view name, std::u16string_view value) {
  if (current_ == 0 || !IsPlainName(name)) return false;
  const std::u16string escaped = EscapeValue(value);
  AttrPos p;
  size_t at, removed;
  std::u16string ins;
  if (FindAttribute(current_, name, p)) {
    if (p.quoted) {
      at = p.value_begin;
      removed = p.value_end - p.value_begin;
      ins = escaped;
    } else {
      at = p.name_end;
      removed = p.token_end - p.name_end;
      ins = u"=\"" + escaped + u"\"";
    }
  } else {
    const Entry& e = E(current_);
    at = e.start + e.start_tag_length - (e.empty ? 2 : 1);
    while (at > e.start + 1 + e.name_length && IsBlank(text_[at - 1])) --at;
    removed = 0;
    ins = u" " + std::u16string(name) + u"=\"" + escaped + u"\"";
  }
  if (!ReplaceText(at, removed, ins)) return false;
  const int64_t delta = static_cast<int64_t>(ins.size()) - static_cast<int64_t>(removed);
  Entry& e = E(current_);
  e.start_tag_length = static_cast<uint32_t>(e.start_tag_length + delta);
  e.length = static_cast<uint32_t>(e.length + delta);
  for (uint32_t c = e.first_child; c; c = E(c).next) ShiftSubtree(c, delta);
  GrowAncestorsAndShiftFollowing(current_, delta);
  return true;
}

bool XmlDocument::SetAttribute(std::u16string_view name, long long value) {
  return SetAttribute(name, std::u16string_view(ToU16(value)));
}

// ---------------------------------------------------------------------------
// Files

bool XmlDocument::LoadFile(const std::string& path) {
  Reset();
  text_.clear();
  file_encoding_.clear();
  code_unit_size_ = 1;
  had_bom_ = false;
  // Only a regular file is opened (a FIFO or a device never blocks the reader),
  // and no more than kMaxFileBytes is read.
  std::string bytes;
  std::string why;
  switch (ReadRegularFile(path, kMaxFileBytes, &bytes, &why)) {
    case FileReadResult::kOk: break;
    case FileReadResult::kTooLarge: last_result_ = "file_too_large"; return false;
    default: last_result_ = why; return false;
  }
  DecodedXmlFile decoded = DecodeXmlFile(bytes);
  bytes.clear();
  bytes.shrink_to_fit();
  text_ = std::move(decoded.text);
  file_encoding_ = std::move(decoded.encoding);
  code_unit_size_ = decoded.code_unit_size;
  had_bom_ = decoded.had_bom;
  Parse();
  return well_formed_;
}

bool XmlDocument::SaveFile(const std::string& path) {
  // An existing file is replaced whole, so a full disk, a crash or a power cut
  // leaves either the old file or the new one, never one cut short. Targets
  // that are not regular files (a device, a pipe) and folders where no new
  // file can be made are written in place.
  const std::string failure =
      ReplaceFileContents(path, EncodeXmlFile(text_), ReplaceOptions{.new_mode = 0644, .in_place_fallback = true});
  if (!failure.empty()) last_result_ = failure;
  return failure.empty();
}

}  // namespace rodent
