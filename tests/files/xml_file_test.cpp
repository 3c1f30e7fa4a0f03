// XmlDocument files: encodings on loading and saving, and the encoding table.
#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "common/text.h"
#include "files/encoding.h"
#include "files/xml_document.h"
#include "files/xml_file_codec.h"
#include "support/temp_folder.h"

namespace rodent {
namespace {

// Fixture that gives each test its own temporary folder, with helpers that write raw bytes there
// and read them back unchanged.
class XmlFileTest : public ::testing::Test {
 protected:

  // Binary mode keeps line ends from being translated, so the file holds exactly the given bytes;
  // the full path is returned.
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // Reads the whole file as raw bytes for exact comparison.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // The value of attribute v of root element r.
  static std::u16string ValueOf(XmlDocument& d) {
    // The reset makes the search start at the document level, whatever earlier navigation did.
    d.ResetCursor();
    // A missing r gives a marker string that no expected value equals.
    return d.FindNext(u"r") ? d.Attribute(u"v") : u"<no r>";
  }

  // temp_ is declared before dir_, so it is constructed first and dir_ can take its path.
  const test::TempFolder temp_{"rodent-xml-file"};
  const std::string dir_ = temp_.path().string();
};

// Puts a byte order mark first, then two bytes per UTF-16 unit, high byte first for big endian:
// U+20AC gives 20 AC big endian and AC 20 little endian.
std::string Utf16(std::u16string_view text, bool big_endian) {
  std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t c : text) {
    const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
    out += big_endian ? hi : lo;
    out += big_endian ? lo : hi;
  }
  return out;
}

TEST_F(XmlFileTest, ByteOrderMarksReadTheSameAsUtf8) {
  const std::u16string text = u"<?xml version=\"1.0\"?>\r\n<r v=\"D\u00FCsseldorf \u20AC \U0001F600\"/>\r\n";
  const std::u16string expected = u"D\u00FCsseldorf \u20AC \U0001F600";
  struct Case {
    const char* name;
    std::string bytes;
    const char* encoding;
  };
  // The same text as plain UTF-8, as UTF-8 with its mark, and as UTF-16 in both byte orders; each
  // must give identical Text with no mark in it.
  const Case cases[] = {
      {"plain.xml", ToUtf8(text), "UTF-8"},
      {"bom8.xml", "\xEF\xBB\xBF" + ToUtf8(text), "UTF-8"},
      {"le.xml", Utf16(text, false), "UTF-16LE"},
      {"be.xml", Utf16(text, true), "UTF-16BE"},
  };
  for (const Case& c : cases) {
    XmlDocument d;
    ASSERT_TRUE(d.LoadFile(Write(c.name, c.bytes))) << c.name << ": " << d.LastResult();
    EXPECT_EQ(ValueOf(d), expected) << c.name;
    // FileEncoding names what was detected, including the byte order of UTF-16.
    EXPECT_EQ(d.FileEncoding(), c.encoding);
    EXPECT_EQ(d.Text(), text) << c.name;
  }
}

TEST_F(XmlFileTest, EightBitTextWithoutNameIsUtf8WhenValidElseWindows1252) {
  struct Case {
    std::string bytes;
    std::u16string value;
    const char* encoding;
  };
  // With no encoding named, bytes that form valid UTF-8 are read as UTF-8 and anything else as
  // Windows-1252, even when only one sequence is invalid.
  const Case cases[] = {
      // "<" first, no declaration, bytes that are not UTF-8: Windows-1252.
      {"<r v=\"caf\xE9 \x80 \x81\"/>", u"caf\u00E9 \u20AC \u0081", "windows-1252"},
      {" <r v=\"\x93quoted\x94\"/>", u"\u201Cquoted\u201D", "windows-1252"},
      {"<r v=\"caf\xC3\xA9\"/>", u"caf\u00E9", "UTF-8"},
      {"<r v=\"plain\"/>", u"plain", "UTF-8"},
      // Overlong form and an encoded surrogate are not UTF-8.
      {"<r v=\"\xC0\xAF\xED\xA0\x80\"/>", u"\u00C0\u00AF\u00ED\u00A0\u20AC", "windows-1252"},
  };
  int k = 0;
  for (const Case& c : cases) {
    XmlDocument d;
    // k gives each case a file of its own.
    ASSERT_TRUE(d.LoadFile(Write("f" + std::to_string(k++), c.bytes))) << d.LastResult();
    EXPECT_EQ(ValueOf(d), c.value) << c.bytes;
    EXPECT_EQ(d.FileEncoding(), c.encoding) << c.bytes;
  }
}

TEST_F(XmlFileTest, DeclaredAndMetaEncodingsAreHonoured) {
  struct Case {
    std::string bytes;
    std::u16string value;
  };
  // A declared name is used for decoding; it overrides the UTF-8 test except where the expected
  // values show otherwise.
  const Case cases[] = {
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r v=\"\xE9\"/>", u"\u00E9"},
      {"<?xml version='1.0' encoding='windows-1251'?><r v=\"\xC0\xE1\"/>", u"\u0410\u0431"},
      {"<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><r v=\"\x93\xFA\x96\x7B\"/>", u"\u65E5\u672C"},
      {"<?xml version=\"1.0\" encoding=\"GB2312\"?><r v=\"\xD6\xD0\xCE\xC4\"/>", u"\u4E2D\u6587"},
      {"<?xml version=\"1.0\" encoding=\"KOI8-R\"?><r v=\"\xE1\"/>", u"\u0410"},
      // A UTF-8 declaration over bytes that are not UTF-8: replacement characters.
      {"<?xml version=\"1.0\" encoding=\"utf-8\"?><r v=\"\xE9x\"/>", u"\uFFFDx"},
      // Unknown names fall back to Windows-1252.
      {"<?xml version=\"1.0\" encoding=\"x-unknown\"?><r v=\"\x80\"/>", u"\u20AC"},
      // A 16-bit name on 8-bit text is wrong: the UTF-8 test decides.
      {"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r v=\"\xC3\xA9\"/>", u"\u00E9"},
  };
  int k = 0;
  for (const Case& c : cases) {
    XmlDocument d;
    ASSERT_TRUE(d.LoadFile(Write("d" + std::to_string(k++), c.bytes))) << c.bytes << d.LastResult();
    EXPECT_EQ(ValueOf(d), c.value) << c.bytes;
  }
  // The meta charset of an HTML head.
  XmlDocument d;
  // With no XML declaration the charset inside the content attribute of a META element decides,
  // and the attribute names are written in upper case.
  ASSERT_TRUE(d.LoadFile(Write("m.html",
                               "<html><head><META HTTP-EQUIV='content-type' "
                               "content='text/html; charset=KOI8-R'/></head><body><r v=\"\xE1\"/></body></html>")));
  EXPECT_EQ(d.FileEncoding(), "KOI8-R");
  ASSERT_TRUE(d.FindNext(u"html") && d.EnterElement() && d.FindNext(u"body") && d.EnterElement() &&
              d.FindNext(u"r"));
  EXPECT_EQ(d.Attribute(u"v"), u"\u0410");
}

TEST_F(XmlFileTest, NulsAreRemovedAndCutCharactersDropped) {
  struct Case {
    std::string bytes;
    std::u16string text;
  };
  // The first case gives its length, 14, explicitly so the embedded NUL bytes stay in the string.
  const Case cases[] = {
      {std::string("<r\0 v=\"a\0b\"/>", 14), u"<r v=\"ab\"/>"},
      {"<r/>\xE2\x82", u"<r/>"},                 // cut UTF-8 euro sign
      {"<r/>\xC3\xA9\xF0\x9F\x98", u"<r/>\u00E9"},  // cut 4-byte sequence
      {"<r/>\xE2\x28", u"<r/>\u00E2("},          // not cut but invalid: Windows-1252
      {Utf16(u"<r/>", false) + "A", u"<r/>"},      // half a UTF-16 unit
      {Utf16(u"<r/>\xD83D", false), u"<r/>"},      // half a surrogate pair
      {Utf16(std::u16string(u"<r\0/>", 5), true), u"<r/>"},
      {"<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><r/>\x93", u"<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><r/>"},
  };
  int k = 0;
  for (const Case& c : cases) {
    // DecodeXmlFile is called directly, so only the decoding is checked, not the parse.
    EXPECT_EQ(DecodeXmlFile(c.bytes).text, c.text) << k;
    ++k;
  }
}

TEST_F(XmlFileTest, SaveWritesTheDeclaredEncodingWithoutMark) {
  XmlDocument d;
  d.SetText(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
  d.AppendElement(u"r");
  d.SetAttribute(u"v", u"\u00E9\u20AC");
  const std::string p1 = dir_ + "/utf8.xml";
  // The declared UTF-8 is written without a byte order mark.
  ASSERT_TRUE(d.SaveFile(p1));
  EXPECT_EQ(Read(p1), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<r v=\"\xC3\xA9\xE2\x82\xAC\"/>\r\n");

  struct Case {
    const char16_t* decl;
    std::string value_bytes;
  };
  // Without a declaration the file is written as UTF-8; characters that the declared code page
  // lacks become '?', and an unknown name falls back to Windows-1252.
  const Case cases[] = {
      {u"", "\xC3\xA9\xE2\x82\xAC\xE6\x97\xA5"},                                  // UTF-8 without one
      {u"<?xml version=\"1.0\" encoding=\"windows-1252\"?>", "\xE9\x80?"},        // no 日 in 1252
      {u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", "\xE9??"},
      {u"<?xml version=\"1.0\" encoding=\"us-ascii\"?>", "???"},
      {u"<?xml version=\"1.0\" encoding=\"x-unknown\"?>", "\xE9\x80?"},
  };
  int k = 0;
  for (const Case& c : cases) {
    XmlDocument w;
    w.SetText(std::u16string(c.decl) + u"<r v=\"\u00E9\u20AC\u65E5\"/>");
    const std::string path = dir_ + "/s" + std::to_string(k++);
    ASSERT_TRUE(w.SaveFile(path));
    // The declaration is pure ASCII, so its UTF-8 form equals its bytes in every encoding tested
    // here.
    std::string expected = ToUtf8(c.decl) + "<r v=\"" + c.value_bytes + "\"/>";
    EXPECT_EQ(Read(path), expected) << ToUtf8(c.decl);
  }
  // Lone surrogates cannot be written as they are.
  XmlDocument lone;
  // A lone surrogate is written as the UTF-8 replacement character.
  lone.SetText(u"<r v=\"\xD800\"/>");
  ASSERT_TRUE(lone.SaveFile(dir_ + "/lone.xml"));
  EXPECT_EQ(Read(dir_ + "/lone.xml"), "<r v=\"\xEF\xBF\xBD\"/>");
  // A path inside a folder that does not exist fails and leaves a message in LastResult.
  EXPECT_FALSE(lone.SaveFile(dir_ + "/no/such/folder/x.xml"));
  EXPECT_FALSE(lone.LastResult().empty());
}

TEST_F(XmlFileTest, WideEncodingsRoundTripWithTheirMark) {
  // UTF-16 and UTF-32 in both forms plus two multibyte code pages; loading the saved file must
  // reproduce the text exactly.
  for (const char16_t* enc : {u"UTF-16", u"UTF-16BE", u"UTF-32", u"utf-32be", u"Shift_JIS", u"gb18030"}) {
    XmlDocument w;
    w.SetText(u"<?xml version=\"1.0\" encoding=\"" + std::u16string(enc) + u"\"?>\r\n");
    w.AppendElement(u"r");
    w.SetAttribute(u"v", u"\u65E5\u672C & more");
    const std::string path = dir_ + "/w.xml";
    ASSERT_TRUE(w.SaveFile(path));
    XmlDocument r;
    ASSERT_TRUE(r.LoadFile(path)) << ToUtf8(enc) << ": " << r.LastResult();
    EXPECT_EQ(r.Text(), w.Text()) << ToUtf8(enc);
  }
}

TEST_F(XmlFileTest, SavingOverAFileNeverLeavesItCutShort) {
  XmlDocument old_doc;
  old_doc.SetText(u"<r v=\"old\"/>");
  XmlDocument big;
  big.SetText(u"<r v=\"" + std::u16string(8000, u'n') + u"\"/>");
  const std::string path = dir_ + "/profile.xml";
  ASSERT_TRUE(old_doc.SaveFile(path));
  // A distinctive mode, checked later to show that the replaced file keeps its permissions.
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);

  // A disk that fills up during the write: the old file stays as it was.
  struct rlimit saved;
  // Lowering RLIMIT_FSIZE to 4096 bytes makes the 8000-character write fail part way, like a full
  // disk; SIGXFSZ is ignored so the write returns an error instead of ending the process.
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto* old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool saved_big = big.SaveFile(path);
  // The limit and the handler are restored before any check, so later writes in this test are not
  // cut off.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(saved_big);
  EXPECT_FALSE(big.LastResult().empty());
  // The old content is intact, so the failed save did not truncate the target.
  EXPECT_EQ(Read(path), "<r v=\"old\"/>");

  // A link keeps pointing at the file, which gets the new text and keeps its
  // permissions; no scratch file is left behind.
  const std::string link = dir_ + "/link.xml";
  ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
  ASSERT_TRUE(big.SaveFile(link));
  // 6 + 8000 + 3 is the length of '<r v="', the 8000 n characters and '"/>' in UTF-8.
  EXPECT_EQ(Read(path).size(), 6u + 8000u + 3u);
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  // lstat shows link.xml is still a symbolic link, so the save wrote through it to the file it
  // points at.
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  std::string names;
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_)) {
    names += e.path().filename().string() + " ";
    ++files;
  }
  // Only profile.xml and link.xml remain, so no scratch file was left behind.
  EXPECT_EQ(files, 2) << names;

  // Something that is not a regular file is written in place.
  EXPECT_TRUE(old_doc.SaveFile("/dev/null"));
}

TEST_F(XmlFileTest, UnreadableFilesFail) {
  XmlDocument d;
  EXPECT_FALSE(d.LoadFile(dir_ + "/missing.xml"));
  EXPECT_FALSE(d.LastResult().empty());
  // A folder is refused with a message that names the kind of path.
  EXPECT_FALSE(d.LoadFile(dir_));  // a folder
  EXPECT_EQ(d.LastResult(), "is a folder");
  // A FIFO with no writer is refused at once instead of waiting for one.
  const std::string fifo = dir_ + "/config.fifo";
  // A named pipe with no writer; an open that waited for a writer would hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(d.LoadFile(fifo));
  EXPECT_EQ(d.LastResult(), "is a FIFO, not a file");
  // Reading /dev/zero would never end, so it is refused as a device.
  EXPECT_FALSE(d.LoadFile("/dev/zero"));
  EXPECT_EQ(d.LastResult(), "is a device, not a file");
  EXPECT_FALSE(d.LoadFile(Write("bad.xml", "<r><a></r>")));
  EXPECT_NE(d.LastResult().find("unended_start_tag"), std::string::npos);
  // An empty file has no root element, so loading fails.
  EXPECT_FALSE(d.LoadFile(Write("empty.xml", "")));
}

TEST(EncodingTable, NamesAndAliasesReachWorkingConverters) {
  struct Case {
    const char* name;
    int code_page;
  };
  // Matching ignores case and surrounding spaces, an unlisted utf-32- name maps like UTF-32, and
  // unknown or empty names give 0.
  const Case cases[] = {
      {"utf-8", 65001},        {"UTF-16LE", 1200},      {"utf-16be", 1201},
      {"US-ASCII", 20127},     {"iso-8859-1", 28591},   {"Latin1", 28591},
      {"shift_jis", 932},      {"gb2312", 936},         {"big5", 950},
      {"ks_c_5601-1987", 949}, {"koi8-r", 20866},       {"windows-1252", 1252},
      {" Windows-1251 ", 1251}, {"UTF-32", 12000},      {"utf-32be", 12001},
      {"utf-32-anything", 12000}, {"euc-jp", 51932},    {"csisolatin2", 28592},
      {"ibm866", 866},         {"macintosh", 10000},    {"iso-8859-15", 28605},
      {"no-such-name", 0},     {"", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodePageOfName(std::string_view(c.name)), c.code_page) << c.name;
    // 0 means no code page, so there is no converter to look up.
    if (c.code_page == 0) continue;
    const char* iconv_name = IconvNameOfCodePage(c.code_page);
    ASSERT_NE(iconv_name, nullptr) << c.name;
    // Opening a real iconv converter shows that the mapped name is one this system's iconv
    // accepts.
    iconv_t cd = iconv_open("UTF-16LE", iconv_name);
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << iconv_name;
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }
  EXPECT_EQ(CodePageOfName(std::u16string_view(u"Shift_JIS")), 932);
  // A trailing non-ASCII character makes the whole name unknown.
  EXPECT_EQ(CodePageOfName(std::u16string_view(u"shift_jis\u00E9")), 0);
}

TEST(EncodingTable, EveryCodePageOfTheTableOpensInIconv) {
  // Every code page number that a name maps to has a converter on this system.
  for (int cp : {65001, 1200, 1201, 12000, 12001, 65000, 20127, 28591, 28592, 28593, 28594, 28595,
                 28596, 708, 28597, 28598, 38598, 28599, 874, 28603, 28605, 1250, 1251, 1252, 1253,
                 1254, 1255, 1256, 1257, 1258, 932, 51932, 50220, 50221, 936, 54936, 950,
                 949, 51949, 50225, 1361, 20866, 21866, 10007, 437, 737, 775, 850, 852, 855, 857,
                 858, 860, 861, 862, 863, 864, 865, 866, 869, 10000}) {
    const char* name = IconvNameOfCodePage(cp);
    ASSERT_NE(name, nullptr) << cp;
    // This test opens converters from UTF-16LE, the direction used when saving; the previous test
    // opened the loading direction.
    iconv_t cd = iconv_open(name, "UTF-16LE");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << cp << " " << name;
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }
}

}  // namespace
}  // namespace rodent
