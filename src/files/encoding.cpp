// Conversions between UTF-16 text and the bytes of files.
#include "files/encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "common/text.h"

namespace rodent {
namespace {

// Length of the UTF-8 sequence that starts with `b`, 0 for a byte that cannot
// start one.
inline size_t SequenceLength(unsigned char b) {
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

// Checks the continuation bytes of the sequence at `p` (of `len` bytes, all
// present) and returns its code point, or -1 when it is not valid UTF-8 (bad
// continuation, overlong form, surrogate, beyond U+10FFFF).
inline long DecodeSequence(const unsigned char* p, size_t len) {
  unsigned long c;
  switch (len) {
    case 2:
      if ((p[1] & 0xC0) != 0x80) return -1;
      return static_cast<long>(((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu));
    case 3:
      if ((p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return -1;
      c = ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
      if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) return -1;
      return static_cast<long>(c);
    case 4:
      if ((p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80 || (p[3] & 0xC0) != 0x80) return -1;
      c = ((p[0] & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) |
          (p[3] & 0x3Fu);
      if (c < 0x10000 || c > 0x10FFFF) return -1;
      return static_cast<long>(c);
    default:
      return -1;
  }
}

// Whether the bytes from `p` to the end (fewer than the sequence needs) are a
// valid beginning of a sequence: the start of a character cut off by the end.
inline bool IsCutSequence(const unsigned char* p, size_t have) {
  const size_t len = SequenceLength(p[0]);
  if (len < 2 || have >= len) return false;
  for (size_t k = 1; k < have; ++k) {
    if ((p[k] & 0xC0) != 0x80) return false;
  }
  // The second byte narrows the range for E0, ED, F0 and F4.
  if (have >= 2) {
    const unsigned char b0 = p[0], b1 = p[1];
    if (b0 == 0xE0 && b1 < 0xA0) return false;
    if (b0 == 0xED && b1 > 0x9F) return false;
    if (b0 == 0xF0 && b1 < 0x90) return false;
    if (b0 == 0xF4 && b1 > 0x8F) return false;
  }
  return true;
}

class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

// Runs `cd` over [in, in + in_left) into `out`, growing it as needed. Returns
// the errno that stopped it (0 when all input was used).
int RunIconv(iconv_t cd, const char*& in, size_t& in_left, std::string& out) {
  while (in_left > 0) {
    const size_t used = out.size();
    const size_t room = in_left * 4 + 64;
    out.resize(used + room);
    char* dst = out.data() + used;
    size_t dst_left = room;
    char* src = const_cast<char*>(in);
    const size_t r = iconv(cd, &src, &in_left, &dst, &dst_left);
    in = src;
    out.resize(out.size() - dst_left);
    if (r != static_cast<size_t>(-1)) return 0;
    if (errno != E2BIG) return errno;
  }
  return 0;
}

// Flushes the shift state of a stateful encoding.
void FlushIconv(iconv_t cd, std::string& out) {
  char buf[64];
  char* dst = buf;
  size_t left = sizeof buf;
  if (iconv(cd, nullptr, nullptr, &dst, &left) != static_cast<size_t>(-1)) {
    out.append(buf, sizeof buf - left);
  }
}

std::u16string FromUtf16LeBytes(const std::string& bytes) {
  std::u16string out(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                   (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  }
  return out;
}

std::string ToUtf16LeBytes(std::u16string_view text) {
  std::string out(text.size() * 2, '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    out[2 * i] = static_cast<char>(text[i] & 0xFF);
    out[2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
  return out;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes, bool& has_multibyte) {
  has_multibyte = false;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    const size_t len = SequenceLength(p[i]);
    if (len == 0) return false;
    if (i + len > n) return IsCutSequence(p + i, n - i);
    if (DecodeSequence(p + i, len) < 0) return false;
    has_multibyte = true;
    i += len;
  }
  return true;
}

std::u16string DecodeUtf8(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    // Runs of ASCII go straight through.
    size_t j = i;
    while (j < n && p[j] < 0x80) ++j;
    if (j > i) {
      const size_t old = out.size();
      out.resize(old + (j - i));
      for (size_t k = i; k < j; ++k) out[old + (k - i)] = static_cast<char16_t>(p[k]);
      i = j;
      if (i >= n) break;
    }
    const size_t len = SequenceLength(p[i]);
    if (len >= 2 && i + len > n && IsCutSequence(p + i, n - i)) break;  // cut at the end
    const long c = (len >= 2 && i + len <= n) ? DecodeSequence(p + i, len) : -1;
    if (c < 0) {
      out += u'\uFFFD';
      ++i;
      continue;
    }
    AppendUtf16(out, static_cast<char32_t>(c));
    i += len;
  }
  return out;
}

std::u16string DecodeCodePage(std::string_view bytes, int code_page) {
  if (code_page == kCodePageUtf8) return DecodeUtf8(bytes);
  const char* name = IconvNameOfCodePage(code_page);
  if (name == nullptr) {
    code_page = kCodePageAnsi;
    name = IconvNameOfCodePage(code_page);
  }
  Iconv cd("UTF-16LE", name);
  if (!cd.ok()) return DecodeUtf8(bytes);
  std::string out;
  out.reserve(bytes.size() * 2);
  const char* in = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const int err = RunIconv(cd.get(), in, left, out);
    if (err == 0) break;
    if (err == EINVAL) break;  // a character cut off at the end: dropped
    // EILSEQ (or anything else): one byte the code page does not define.
    const unsigned char b = static_cast<unsigned char>(*in);
    const char16_t replacement =
        (code_page == kCodePageAnsi && b >= 0x80 && b <= 0x9F) ? static_cast<char16_t>(b)
                                                              : u'\uFFFD';
    out += static_cast<char>(replacement & 0xFF);
    out += static_cast<char>(replacement >> 8);
    ++in;
    --left;
  }
  return FromUtf16LeBytes(out);
}

std::string EncodeCodePage(std::u16string_view text, int code_page) {
  if (code_page == kCodePageUtf8) return ToUtf8(text);
  const char* name = IconvNameOfCodePage(code_page);
  if (name == nullptr) name = IconvNameOfCodePage(kCodePageAnsi);
  Iconv cd(name, "UTF-16LE");
  if (!cd.ok()) return ToUtf8(text);
  const std::string src = ToUtf16LeBytes(text);
  std::string out;
  out.reserve(text.size());
  const char* in = src.data();
  size_t left = src.size();
  while (left > 0) {
    const int err = RunIconv(cd.get(), in, left, out);
    if (err == 0) break;
    // A character the encoding cannot hold, or a lone surrogate: write '?' in
    // its place and go on after it.
    const char16_t unit = static_cast<char16_t>(static_cast<unsigned char>(in[0]) |
                                                (left > 1 ? static_cast<unsigned char>(in[1]) << 8 : 0));
    size_t skip = left >= 2 ? 2 : left;
    if (unit >= 0xD800 && unit <= 0xDBFF && left >= 4) {
      const char16_t low = static_cast<char16_t>(static_cast<unsigned char>(in[2]) |
                                                 (static_cast<unsigned char>(in[3]) << 8));
      if (low >= 0xDC00 && low <= 0xDFFF) skip = 4;
    }
    in += skip;
    left -= skip;
    static const char kQuestion[] = {'?', '\0'};
    const char* q = kQuestion;
    size_t q_left = 2;
    if (RunIconv(cd.get(), q, q_left, out) != 0) out += '?';
  }
  FlushIconv(cd.get(), out);
  return out;
}

}  // namespace rodent
