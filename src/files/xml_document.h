#pragma once
// XmlDocument: the one reader and writer of XML files in the program.
//
// The document is kept as one UTF-16 text plus an index of its elements. The
// index holds, per element, its place in the text (start offset, total length,
// start tag length) and its family (parent, first and last child, previous and
// next sibling, as entry numbers where 0 means none). Entry numbers never change
// while elements are added; adding text moves the offsets of the elements after
// it, which the index follows.
//
// Navigation is cursor-style: `parent` (0 = document level), `current` (0 = before
// the first child of `parent`) and `child` (the child the last LeaveElement came
// from). Elements are found among siblings in document order: FindNext never
// looks back.
//
// Safety: parsing and navigation are iterative (no recursion on the nesting
// depth), every scan is bounded by the text, and the index grows at most in
// proportion to the text. LoadFile refuses files above kMaxFileBytes.
//
// A document belongs to one thread at a time (even its const readers share a
// small attribute cache).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rodent {

class XmlDocument {
 public:
  // Files larger than this are not loaded ("file_too_large").
  static constexpr size_t kMaxFileBytes = 64u * 1024u * 1024u;

  XmlDocument();
  ~XmlDocument();
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;

  // Replaces the text (null means empty), resets the cursor and parses.
  // Returns whether the text is well formed.
  bool SetText(const char16_t* text);
  bool SetText(std::u16string_view text);

  // Reads the file (byte-order marks, declared or meta charset, UTF-8 test,
  // Windows-1252 otherwise), then parses. True when the file was read and the
  // document is well formed.
  bool LoadFile(const std::string& path);
  // Writes the text in the encoding that the document's XML declaration names
  // (UTF-8 without a declaration). UTF-8 and 8-bit encodings get no byte-order
  // mark; UTF-16 and UTF-32 do (they cannot be read back without one). An
  // existing file is replaced whole (new file, synced, renamed over it): a
  // failed save leaves the old file as it was.
  bool SaveFile(const std::string& path);

  // Next sibling after `current` (or the first child of `parent` when `current`
  // is 0) whose tag name equals `name` exactly. An empty name matches any
  // element. On success it becomes `current` and `child` is cleared.
  bool FindNext(std::u16string_view name = {});
  // Steps into `current`: it becomes `parent`, `current` becomes the remembered
  // child (0 after a FindNext). False without a current element.
  bool EnterElement();
  // Steps out of `parent`. False at the document level.
  bool LeaveElement();
  // Back to the document level, before the first element.
  void ResetCursor() { parent_ = current_ = child_ = 0; }

  // The decoded value of the attribute `name` of `current`; empty when there is
  // no such attribute or no current element.
  std::u16string Attribute(std::u16string_view name) const;
  // Whether `current` has the attribute `name`.
  bool HasAttribute(std::u16string_view name) const;
  // Tag name of `current` (empty without one).
  std::u16string_view TagName() const;
  // The text of `current` from its '<' to the end of its end tag.
  std::u16string_view ElementText() const;

  // Adds an empty element after `current` (at the end of `parent`'s children
  // when `current` is 0) on a line of its own and makes it `current`. False for
  // a name that is not a plain tag name or when the text would grow too large.
  bool AppendElement(std::u16string_view name);
  // Adds ` name="value"` at the end of `current`'s start tag, or replaces the
  // value of an existing attribute in place. The value is escaped (< & > ' ").
  bool SetAttribute(std::u16string_view name, std::u16string_view value);
  bool SetAttribute(std::u16string_view name, long long value);

  const std::u16string& Text() const { return text_; }
  bool IsWellFormed() const { return well_formed_; }
  // The fault names of the last parse (blank-separated), or the system's text
  // of the last file error. Never shown to the user.
  const std::string& LastResult() const { return last_result_; }
  // Encoding name found by the last LoadFile ("UTF-8", "UTF-16LE", ...).
  const std::string& FileEncoding() const { return file_encoding_; }

  // Decodes entity references: numeric ones (code points above U+FFFF as
  // surrogate pairs; 0, surrogates and values above U+10FFFF stay literal) and
  // the named entities of XML and HTML 4.01, matched without regard to letter
  // case (an exact-case match wins). Anything else stays as written.
  static std::u16string DecodeEntities(std::u16string_view text);
  // Escapes < & > ' " for an attribute value.
  static std::u16string EscapeValue(std::u16string_view value);

 private:
  struct Entry;
  class Index;

  void Reset();
  void Parse();
  void AddFault(const char* name);
  Entry& E(uint32_t n);
  const Entry& E(uint32_t n) const;
  // Where an attribute lies in a start tag: its name [name_begin, name_end), its
  // value [value_begin, value_end) and the end of the whole name="value" token.
  struct AttrPos {
    size_t name_begin = 0, name_end = 0, value_begin = 0, value_end = 0, token_end = 0;
    bool has_value = false;
    bool quoted = false;
  };
  bool FindAttribute(uint32_t n, std::u16string_view name, AttrPos& pos) const;
  void ScanAttributes(uint32_t n, std::vector<AttrPos>& out) const;
  // Text edits that keep the index in step.
  bool ReplaceText(size_t at, size_t count, std::u16string_view with);
  void GrowAncestorsAndShiftFollowing(uint32_t n, int64_t delta);
  void ShiftSubtree(uint32_t n, int64_t delta);
  void LinkAfter(uint32_t n, uint32_t parent, uint32_t prev);
  uint32_t NewEntry();

  std::u16string text_;
  std::unique_ptr<Index> index_;
  uint32_t doc_first_ = 0;  // first and last element at the document level
  uint32_t doc_last_ = 0;
  uint32_t parent_ = 0;
  uint32_t current_ = 0;
  uint32_t child_ = 0;
  bool well_formed_ = false;
  std::string last_result_;
  std::string file_encoding_;
  int code_unit_size_ = 1;
  // Bumped whenever the text changes; the attribute cache is valid for one stamp.
  uint64_t edit_stamp_ = 1;
  mutable uint32_t attr_cache_entry_ = 0;
  mutable uint64_t attr_cache_stamp_ = 0;
  mutable std::vector<AttrPos> attr_cache_;
  bool had_bom_ = false;
};

}  // namespace rodent
