// Macro exchange files: both layouts written exactly, round trips, the
// cross-layout imports, and bounded all-or-nothing imports.
#include "exchange_fixture.h"
#include "files/macro_exchange.h"
#include "store/value_rules.h"

using namespace rodent;
using rodent::test::ExchangeTest;

namespace {

// stamp goes into delay_time, which the files carry as the timestamp attribute (see kFirstEvents).
MacroEvent Event(int type, int index, int value, int stamp, const char16_t* desc) {
  MacroEvent e;
  e.type = type;
  e.record_index = index;
  e.value = value;
  e.delay_time = stamp;
  e.desc = desc;
  return e;
}

class MacroExchangeTest : public ExchangeTest {
 protected:
  void SetUp() override {
    ExchangeTest::SetUp();
    MacroRecord a;
    // The <, >, & and quote characters must appear escaped in kFirstHeader.
    a.name = u"Fire <1> & \"go\"";
    a.play_type = 0;
    a.play_times = 3;
    a.delay_type = 2;
    a.delay_time = 25;
    first_ = db_.InsertMacro(a);
    // Inserted out of order, with a gap and a duplicate index: written in index order, kept as they are.
    std::vector<MacroEvent> events = {Event(3, 4, 65, 7, u"↑  A"), Event(2, 0, 65, 7, u"↓  A"),
                                      Event(1, 2, 31000, 8, u"31000 ms"), Event(4, 2, 16, 9, u"↓  Forward")};
    // Every event is tied to the first macro before the single batch insert.
    for (MacroEvent& e : events) e.macro_id = first_;
    ASSERT_TRUE(db_.InsertMacroEvents(events));
    // The second macro has no events and leaves delay_time at the record's default, which the
    // export writes as 0.
    MacroRecord b;
    b.name = u"empty";
    b.play_type = 1;
    b.play_times = 1;
    b.delay_type = 0;
    second_ = db_.InsertMacro(b);
    ASSERT_GT(first_, 0);
    ASSERT_GT(second_, 0);
  }

  std::vector<MacroRecord> Macros() {
    std::vector<MacroRecord> list;
    db_.ListMacros(list);
    return list;
  }
  std::vector<MacroEvent> Events(int id) {
    std::vector<MacroEvent> list;
    db_.ListMacroEvents(id, list);
    return list;
  }
  // Header and events equal but for the ids; the copy's events are numbered
  // from 0 in the original's order, as the editor keeps them.
  void ExpectSameMacro(int copy, int original) {
    MacroRecord a, b;
    ASSERT_TRUE(db_.GetMacro(copy, a));
    ASSERT_TRUE(db_.GetMacro(original, b));
    // Only the id may differ between the two headers.
    a.macro_id = b.macro_id;
    EXPECT_EQ(a, b);
    std::vector<MacroEvent> ea = Events(copy), eb = Events(original);
    ASSERT_EQ(ea.size(), eb.size());
    for (size_t i = 0; i < ea.size(); ++i) {
      // Record and macro ids are new in the copy, and the original's indexes, for the first macro
      // 0, 2, 2, 4, are replaced by the positions 0 to 3 before comparing.
      ea[i].record_id = eb[i].record_id;
      ea[i].macro_id = eb[i].macro_id;
      eb[i].record_index = static_cast<int>(i);
      EXPECT_EQ(ea[i], eb[i]) << i;
    }
  }
  // Layout 1 reads a single-macro file and 2 a collection; any other value uses ImportMacroFile,
  // which the tests feed with both layouts.
  MacroExchangeResult Import(const std::string& bytes, int layout) {
    Write(Path("in.xml"), bytes);
    switch (layout) {
      case 1: return ImportMacro(db_, Path("in.xml"));
      case 2: return ImportMacros(db_, Path("in.xml"));
      default: return ImportMacroFile(db_, Path("in.xml"));
    }
  }

  int first_ = 0;
  int second_ = 0;
};

// The first macro's header attributes, identical in both layouts: macroinfo in a single file,
// macro_item in a collection.
constexpr const char* kFirstHeader =
    "macro_name=\"Fire &lt;1&gt; &amp; &quot;go&quot;\" macro_type=\"0\" play_times=\"3\" delay_type=\"2\" "
    "delay_time=\"25\"";
// The events sorted by index, with the two index-2 events in the order they were inserted, the
// gaps at 1 and 3 left as they are, and every line ending in CRLF.
const std::string kFirstEvents =
    "<item desc=\"↓  A\" index=\"0\" type=\"2\" value=\"65\" timestamp=\"7\"/>\r\n"
    "<item desc=\"31000 ms\" index=\"2\" type=\"1\" value=\"31000\" timestamp=\"8\"/>\r\n"
    "<item desc=\"↓  Forward\" index=\"2\" type=\"4\" value=\"16\" timestamp=\"9\"/>\r\n"
    "<item desc=\"↑  A\" index=\"4\" type=\"3\" value=\"65\" timestamp=\"7\"/>\r\n";
constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";

TEST_F(MacroExchangeTest, BothLayoutsAreWrittenExactly) {
  ASSERT_TRUE(ExportMacro(db_, first_, Path("one.xml")).ok);
  // A single macro: the declaration, then macroinfo holding the header and macroitems holding the
  // events, all inside <macro>.
  EXPECT_EQ(Read(Path("one.xml")), std::string(kDeclaration) + "<macro>\r\n<macroinfo " + kFirstHeader +
                                       "/>\r\n<macroitems>\r\n" + kFirstEvents + "</macroitems>\r\n</macro>\r\n");
  // A macro without events writes a self-closing <macroitems/>.
  ASSERT_TRUE(ExportMacro(db_, second_, Path("empty.xml")).ok);
  EXPECT_EQ(Read(Path("empty.xml")),
            std::string(kDeclaration) +
                "<macro>\r\n<macroinfo macro_name=\"empty\" macro_type=\"1\" play_times=\"1\" delay_type=\"0\" "
                "delay_time=\"0\"/>\r\n<macroitems/>\r\n</macro>\r\n");
  // A collection puts each header on a macro_item with its events under record_item; the macro
  // without events becomes a self-closing macro_item.
  ASSERT_TRUE(ExportAllMacros(db_, Path("all.xml")).ok);
  EXPECT_EQ(Read(Path("all.xml")),
            std::string(kDeclaration) + "<macro>\r\n<macro_item " + kFirstHeader + ">\r\n<record_item>\r\n" +
                kFirstEvents +
                "</record_item>\r\n</macro_item>\r\n"
                "<macro_item macro_name=\"empty\" macro_type=\"1\" play_times=\"1\" delay_type=\"0\" "
                "delay_time=\"0\"/>\r\n</macro>\r\n");
  // An id with no macro behind it reports failure.
  EXPECT_FALSE(ExportMacro(db_, 999, Path("none.xml")).ok);
}

TEST_F(MacroExchangeTest, RoundTripsOfBothLayoutsAndTwiceMakesTwoCopies) {
  ExportMacro(db_, first_, Path("one.xml"));
  ExportAllMacros(db_, Path("all.xml"));
  const std::string one = Read(Path("one.xml"));
  const std::string all = Read(Path("all.xml"));

  // Layout 1 is the single-macro reader and 0 the general one; both must produce the same copy.
  for (int layout : {1, 0}) {
    const MacroExchangeResult r = Import(one, layout);
    ASSERT_TRUE(r.ok) << r.refused;
    ASSERT_EQ(r.macro_ids.size(), 1u);
    ExpectSameMacro(r.macro_ids[0], first_);
  }
  for (int layout : {2, 0}) {
    const MacroExchangeResult r = Import(all, layout);
    ASSERT_TRUE(r.ok) << r.refused;
    ASSERT_EQ(r.macro_ids.size(), 2u);
    ExpectSameMacro(r.macro_ids[0], first_);
    ExpectSameMacro(r.macro_ids[1], second_);
  }
  // Two single imports and two collections: the same names, new ids each time.
  EXPECT_EQ(Macros().size(), 2u + 2u + 4u);
}

TEST_F(MacroExchangeTest, CrossLayoutImports) {
  ExportMacro(db_, first_, Path("one.xml"));
  ExportAllMacros(db_, Path("all.xml"));
  // A single-macro file read as a collection has no macro_item: nothing.
  MacroExchangeResult r = Import(Read(Path("one.xml")), 2);
  // Reading a single file as a collection is not an error; it just stores nothing.
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.macro_ids.empty());
  // A collection read as one macro: no name and no event, nothing to keep.
  const size_t before = Macros().size();
  r = Import(Read(Path("all.xml")), 1);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.refused, "nothing in the file is a macro this program could make");
  // The refused file added no macro.
  EXPECT_EQ(Macros().size(), before);
}

TEST_F(MacroExchangeTest, UnknownEventTypesAreSkipped) {
  // Four items: type 2, an unknown type 99, one without any type, and type 3.
  const std::string text = std::string(kDeclaration) +
                           "<macro><macroinfo macro_name=\"m\"/><macroitems>"
                           "<item desc=\"a\" index=\"0\" type=\"2\" value=\"65\" timestamp=\"1\"/>"
                           "<item desc=\"?\" index=\"1\" type=\"99\" value=\"65\" timestamp=\"2\"/>"
                           "<item desc=\"?\" index=\"2\" value=\"65\" timestamp=\"3\"/>"
                           "<item desc=\"b\" index=\"3\" type=\"3\" value=\"65\" timestamp=\"1\"/>"
                           "</macroitems></macro>";
  const MacroExchangeResult r = Import(text, 0);
  ASSERT_TRUE(r.ok);
  // Both the type-99 item and the item without a type count as skipped, and the import still
  // succeeds.
  EXPECT_EQ(r.skipped_events, 2);
  const std::vector<MacroEvent> events = Events(r.macro_ids.at(0));
  ASSERT_EQ(events.size(), 2u);
  // The kept events stay in the file's order.
  EXPECT_EQ(events[0].type, 2);
  EXPECT_EQ(events[1].type, 3);
}

TEST_F(MacroExchangeTest, MalformedOrOversizedFilesStoreNothing) {
  ExportAllMacros(db_, Path("all.xml"));
  const std::string all = Read(Path("all.xml"));
  // events(n) is one macro named "big" with n bare type-1 items that have no index, desc or
  // timestamp.
  auto events = [](int count) {
    std::string s = "<macro><macroinfo macro_name=\"big\"/><macroitems>";
    for (int i = 0; i < count; ++i) s += "<item type=\"1\" value=\"5\"/>";
    return s + "</macroitems></macro>";
  };
  // macros(count, n) is a collection of count macros named "m", each with n bare type-1 items.
  auto macros = [](int count, int events_each) {
    std::string s = "<macro>";
    for (int m = 0; m < count; ++m) {
      s += "<macro_item macro_name=\"m\"><record_item>";
      for (int i = 0; i < events_each; ++i) s += "<item type=\"1\"/>";
      s += "</record_item></macro_item>";
    }
    return s + "</macro>";
  };
  const struct {
    const char* what;
    std::string bytes;
  } files[] = {
      {"truncated collection", all.substr(0, all.size() - 30)},
      {"not xml", "macro"},
      {"other root", "<profile><profileinfo/></profile>"},
      {"a million events", events(1000000)},
      {"1001 events in one macro", events(1001)},
      {"1001 macros", macros(1001, 0)},
      {"100 macros of 600 events", macros(100, 600)},
  };
  // Counted once for all files, so no refused file may leave even one macro behind.
  const size_t before = Macros().size();
  for (const auto& f : files) {
    const MacroExchangeResult r = Import(f.bytes, 0);
    EXPECT_FALSE(r.ok) << f.what;
    // Every refusal comes with a reason.
    EXPECT_FALSE(r.refused.empty()) << f.what;
    EXPECT_EQ(Macros().size(), before) << f.what;
  }
  // The largest macro a file may hold.
  const MacroExchangeResult largest = Import(events(kMaxEventsPerMacro), 0);
  ASSERT_TRUE(largest.ok);
  EXPECT_EQ(Events(largest.macro_ids.at(0)).size(), static_cast<size_t>(kMaxEventsPerMacro));
}

// A hostile file (values the page never offers, events no key or button
// makes) stores only what the macro page could have stored: each refused
// value is counted and the macro keeps a new macro's value instead.
TEST_F(MacroExchangeTest, OnlyWhatTheMacroPageOffersIsStored) {
  const struct {
    const char* header;
    int play_type, play_times, delay_type, delay_time, skipped;
  } headers[] = {
      {"macro_type=\"2147483647\" play_times=\"256\" delay_type=\"2\" delay_time=\"-1\"", 0, 1, 2, 10, 3},
      {"macro_type=\"2\" play_times=\"-3\" delay_type=\"3\" delay_time=\"2147483647\"", 2, 1, 1, 0, 3},
      {"macro_type=\"1\" play_times=\"255\" delay_type=\"2\" delay_time=\"10000\"", 1, 255, 2, 10000, 0},
      {"macro_type=\"0\" play_times=\"1\" delay_type=\"2\" delay_time=\"10001\"", 0, 1, 2, 10, 1},
      {"macro_type=\"0x1\" play_times=\"\" delay_type=\" 1\" delay_time=\"0\"", 0, 1, 1, 0, 3},
      {"", 0, 1, 1, 0, 0},  // nothing given: a new macro's values
  };
  for (const auto& h : headers) {
    SCOPED_TRACE(h.header);
    const MacroExchangeResult r = Import(std::string(kDeclaration) + "<macro><macroinfo macro_name=\"m\" " +
                                             h.header + "/><macroitems/></macro>", 0);
    ASSERT_TRUE(r.ok) << r.refused;
    MacroRecord m;
    ASSERT_TRUE(db_.GetMacro(r.macro_ids.at(0), m));
    EXPECT_EQ(m.play_type, h.play_type);
    EXPECT_EQ(m.play_times, h.play_times);
    EXPECT_EQ(m.delay_type, h.delay_type);
    EXPECT_EQ(m.delay_time, h.delay_time);
    EXPECT_EQ(r.skipped_values, h.skipped);
    // There is one note for each refused value.
    EXPECT_EQ(static_cast<int>(r.notes.size()), h.skipped);
  }

  const struct {
    // Of these 18 items only 5 are kept: 31000 ms, 16 and 8 with types 4 and 5, and 65 and 164
    // with types 2 and 3; values just outside each range are refused, as are types 6, 7, "x" and
    // an empty value.
    const char* type;
    const char* value;
    const char16_t* shown;  // empty: skipped
  } events[] = {
      {"1", "-1", u""},          {"1", "2147483647", u""}, {"1", "0", u""},   {"1", "31001", u""},
      {"1", "31000", u"31000 ms"}, {"4", "257", u""},       {"5", "3", u""},   {"4", "16", u"\u2193  Forward"},
      {"5", "8", u"\u2191  Backward"}, {"2", "0", u""},    {"3", "256", u""}, {"2", "7", u""},
      {"2", "65", u"\u2193  A"}, {"3", "164", u"\u2191  Alt"}, {"6", "3", u""},  {"7", "3", u""},
      {"x", "1", u""},           {"1", "", u""},
  };
  std::string items;
  size_t kept = 0;
  for (size_t i = 0; i < std::size(events); ++i) {
    // In reverse order of their indexes, with a text of the file's own.
    items += "<item desc=\"\u202Eevil\" index=\"" + std::to_string(100 - i) + "\" type=\"" + events[i].type +
             "\" value=\"" + events[i].value + "\" timestamp=\"" + std::to_string(i) + "\"/>";
    kept += *events[i].shown ? 1 : 0;
  }
  const MacroExchangeResult r =
      Import(std::string(kDeclaration) + "<macro><macroinfo macro_name=\"m\"/><macroitems>" + items +
                 "</macroitems></macro>", 0);
  ASSERT_TRUE(r.ok) << r.refused;
  // 18 items minus 5 kept gives 13 skipped events.
  EXPECT_EQ(r.skipped_events, static_cast<int>(std::size(events) - kept));
  const std::vector<MacroEvent> stored = Events(r.macro_ids.at(0));
  ASSERT_EQ(stored.size(), kept);
  // Indexes run from 100 down to 83, so the stored order is the reverse of the array; at walks
  // back from the end, and the kept events are numbered 0 to 4.
  size_t at = stored.size();
  for (size_t i = 0; i < std::size(events); ++i) {
    if (!*events[i].shown) continue;
    const MacroEvent& e = stored[--at];
    EXPECT_EQ(e.record_index, static_cast<int>(at));
    EXPECT_EQ(std::to_string(e.type), events[i].type);
    EXPECT_EQ(std::to_string(e.value), events[i].value);
    // The stored text is the program's own for the type and value, never the file's desc.
    EXPECT_EQ(e.desc, events[i].shown);
    // The timestamp, here the item's array position, is stored as delay_time.
    EXPECT_EQ(e.delay_time, static_cast<int>(i));
  }
}

// A name the page would not keep gives the macro a new one; a file of which
// nothing is usable stores nothing and says what was wrong.
TEST_F(MacroExchangeTest, RefusedNamesAndFilesWithNothingUsable) {
  const std::u16string long_name(kMaxMacroNameLength + 1, u'n');
  // Refused: empty, one over the length limit, a direction override, a tab given as a character
  // reference, and a DEL; kept: a name exactly at the limit and one with accented and CJK letters.
  const struct {
    std::string name;
    const char16_t* stored;
  } names[] = {
      {"", u"Custom 1"},
      {ToUtf8(long_name), u"Custom 1"},
      {ToUtf8(std::u16string(kMaxMacroNameLength - 1, u'n')) + "\xF0\x9F\x96\xB1", nullptr},  // 64 characters
      {"bad\u202Egnp.exe", u"Custom 1"},
      {"tab&#9;name", u"Custom 1"},
      {"bell\x7F", u"Custom 1"},
      {"Fire \u00E9\u4E2D", nullptr},
  };
  for (const auto& n : names) {
    SCOPED_TRACE(n.name);
    // With "Custom 2" taken, each refused name must still become "Custom 1"; the copy is deleted
    // at the end of each pass, so that name is free again.
    ASSERT_TRUE(db_.RenameMacro(second_, u"Custom 2"));
    const MacroExchangeResult r = Import(std::string(kDeclaration) + "<macro><macroinfo macro_name=\"" + n.name +
                                             "\"/><macroitems><item type=\"1\" value=\"5\"/></macroitems></macro>",
                                         0);
    ASSERT_TRUE(r.ok) << r.refused;
    MacroRecord m;
    ASSERT_TRUE(db_.GetMacro(r.macro_ids.at(0), m));
    EXPECT_EQ(m.name, n.stored ? std::u16string(n.stored) : FromUtf8(n.name));
    // A replaced name counts as one skipped value, and a kept name counts none.
    EXPECT_EQ(r.skipped_values, n.stored ? 1 : 0);
    db_.DeleteMacro(r.macro_ids.at(0));
  }

  const size_t before = Macros().size();
  // Neither macro has a usable name or a usable event: the first has an empty name, type 9 and a
  // refused event (type 4, value 257), and the second has a name with a direction override and no
  // events.
  const std::string nothing = std::string(kDeclaration) +
                              "<macro><macro_item macro_name=\"\" macro_type=\"9\"><record_item>"
                              "<item type=\"4\" value=\"257\"/></record_item></macro_item>"
                              "<macro_item macro_name=\"a\u202Eb\"/></macro>";
  const MacroExchangeResult r = Import(nothing, 0);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.refused, "nothing in the file is a macro this program could make");
  // Both macros are counted as skipped.
  EXPECT_EQ(r.skipped_macros, 2);
  EXPECT_FALSE(r.notes.empty());
  EXPECT_EQ(Macros().size(), before);
}

TEST_F(MacroExchangeTest, AFailureHalfwayStoresNothing) {
  ExportAllMacros(db_, Path("all.xml"));
  const std::string all = Read(Path("all.xml"));
  // The trigger lets the collection's first macro be inserted and aborts at the second ("empty"),
  // so an import that stored macros one at a time would leave the first one behind.
  RawSql("CREATE TRIGGER refuse BEFORE INSERT ON t_macro_data WHEN NEW.name = 'empty' "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  const size_t before = Macros().size();
  size_t events_before = 0;
  for (const MacroRecord& m : Macros()) events_before += Events(m.macro_id).size();
  // Neither a macro nor an event of the first macro may remain.
  EXPECT_FALSE(Import(all, 2).ok);
  EXPECT_EQ(Macros().size(), before);
  size_t events_after = 0;
  for (const MacroRecord& m : Macros()) events_after += Events(m.macro_id).size();
  EXPECT_EQ(events_after, events_before);
  RawSql("DROP TRIGGER refuse");
}

}  // namespace
