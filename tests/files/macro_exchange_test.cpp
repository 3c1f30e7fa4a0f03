// Macro exchange files: both layouts written exactly, round trips, the
// cross-layout imports, and bounded all-or-nothing imports.
#include "exchange_fixture.h"
#include "files/macro_exchange.h"

using namespace rodent;
using rodent::test::ExchangeTest;

namespace {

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
    a.name = u"Fire <1> & \"go\"";
    a.play_type = 0;
    a.play_times = 3;
    a.delay_type = 2;
    a.delay_time = 25;
    first_ = db_.InsertMacro(a);
    // Inserted out of order, with a gap and a duplicate index: written in index order, kept as they are.
    std::vector<MacroEvent> events = {Event(3, 4, 65, 7, u"↑  A"), Event(2, 0, 65, 7, u"↓  A"),
                                      Event(1, 2, 31000, 8, u"31000 ms"), Event(4, 2, 16, 9, u"↓  Forward")};
    for (MacroEvent& e : events) e.macro_id = first_;
    ASSERT_TRUE(db_.InsertMacroEvents(events));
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
  // Header and events equal but for the ids.
  void ExpectSameMacro(int copy, int original) {
    MacroRecord a, b;
    ASSERT_TRUE(db_.GetMacro(copy, a));
    ASSERT_TRUE(db_.GetMacro(original, b));
    a.macro_id = b.macro_id;
    EXPECT_EQ(a, b);
    std::vector<MacroEvent> ea = Events(copy), eb = Events(original);
    ASSERT_EQ(ea.size(), eb.size());
    for (size_t i = 0; i < ea.size(); ++i) {
      ea[i].record_id = eb[i].record_id;
      ea[i].macro_id = eb[i].macro_id;
      EXPECT_EQ(ea[i], eb[i]) << i;
    }
  }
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

constexpr const char* kFirstHeader =
    "macro_name=\"Fire &lt;1&gt; &amp; &quot;go&quot;\" macro_type=\"0\" play_times=\"3\" delay_type=\"2\" "
    "delay_time=\"25\"";
const std::string kFirstEvents =
    "<item desc=\"↓  A\" index=\"0\" type=\"2\" value=\"65\" timestamp=\"7\"/>\r\n"
    "<item desc=\"31000 ms\" index=\"2\" type=\"1\" value=\"31000\" timestamp=\"8\"/>\r\n"
    "<item desc=\"↓  Forward\" index=\"2\" type=\"4\" value=\"16\" timestamp=\"9\"/>\r\n"
    "<item desc=\"↑  A\" index=\"4\" type=\"3\" value=\"65\" timestamp=\"7\"/>\r\n";
constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";

TEST_F(MacroExchangeTest, BothLayoutsAreWrittenExactly) {
  ASSERT_TRUE(ExportMacro(db_, first_, Path("one.xml")).ok);
  EXPECT_EQ(Read(Path("one.xml")), std::string(kDeclaration) + "<macro>\r\n<macroinfo " + kFirstHeader +
                                       "/>\r\n<macroitems>\r\n" + kFirstEvents + "</macroitems>\r\n</macro>\r\n");
  ASSERT_TRUE(ExportMacro(db_, second_, Path("empty.xml")).ok);
  EXPECT_EQ(Read(Path("empty.xml")),
            std::string(kDeclaration) +
                "<macro>\r\n<macroinfo macro_name=\"empty\" macro_type=\"1\" play_times=\"1\" delay_type=\"0\" "
                "delay_time=\"0\"/>\r\n<macroitems/>\r\n</macro>\r\n");
  ASSERT_TRUE(ExportAllMacros(db_, Path("all.xml")).ok);
  EXPECT_EQ(Read(Path("all.xml")),
            std::string(kDeclaration) + "<macro>\r\n<macro_item " + kFirstHeader + ">\r\n<record_item>\r\n" +
                kFirstEvents +
                "</record_item>\r\n</macro_item>\r\n"
                "<macro_item macro_name=\"empty\" macro_type=\"1\" play_times=\"1\" delay_type=\"0\" "
                "delay_time=\"0\"/>\r\n</macro>\r\n");
  EXPECT_FALSE(ExportMacro(db_, 999, Path("none.xml")).ok);
}

TEST_F(MacroExchangeTest, RoundTripsOfBothLayoutsAndTwiceMakesTwoCopies) {
  ExportMacro(db_, first_, Path("one.xml"));
  ExportAllMacros(db_, Path("all.xml"));
  const std::string one = Read(Path("one.xml"));
  const std::string all = Read(Path("all.xml"));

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
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.macro_ids.empty());
  // A collection read as one macro: one macro with an empty name, zeros and no events.
  r = Import(Read(Path("all.xml")), 1);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.macro_ids.size(), 1u);
  MacroRecord m;
  ASSERT_TRUE(db_.GetMacro(r.macro_ids[0], m));
  EXPECT_EQ(m.name, u"");
  EXPECT_EQ(m.play_type + m.play_times + m.delay_type + m.delay_time, 0);
  EXPECT_TRUE(Events(r.macro_ids[0]).empty());
}

TEST_F(MacroExchangeTest, UnknownEventTypesAreSkipped) {
  const std::string text = std::string(kDeclaration) +
                           "<macro><macroinfo macro_name=\"m\"/><macroitems>"
                           "<item desc=\"a\" index=\"0\" type=\"2\" value=\"65\" timestamp=\"1\"/>"
                           "<item desc=\"?\" index=\"1\" type=\"99\" value=\"65\" timestamp=\"2\"/>"
                           "<item desc=\"?\" index=\"2\" value=\"65\" timestamp=\"3\"/>"
                           "<item desc=\"b\" index=\"3\" type=\"3\" value=\"65\" timestamp=\"1\"/>"
                           "</macroitems></macro>";
  const MacroExchangeResult r = Import(text, 0);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.skipped_events, 2);
  const std::vector<MacroEvent> events = Events(r.macro_ids.at(0));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].type, 2);
  EXPECT_EQ(events[1].type, 3);
}

TEST_F(MacroExchangeTest, MalformedOrOversizedFilesStoreNothing) {
  ExportAllMacros(db_, Path("all.xml"));
  const std::string all = Read(Path("all.xml"));
  auto events = [](int count) {
    std::string s = "<macro><macroinfo macro_name=\"big\"/><macroitems>";
    for (int i = 0; i < count; ++i) s += "<item type=\"1\"/>";
    return s + "</macroitems></macro>";
  };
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
  const size_t before = Macros().size();
  for (const auto& f : files) {
    const MacroExchangeResult r = Import(f.bytes, 0);
    EXPECT_FALSE(r.ok) << f.what;
    EXPECT_FALSE(r.refused.empty()) << f.what;
    EXPECT_EQ(Macros().size(), before) << f.what;
  }
  // The largest macro a file may hold.
  EXPECT_TRUE(Import(events(kMaxEventsPerMacro), 0).ok);
}

TEST_F(MacroExchangeTest, AFailureHalfwayStoresNothing) {
  ExportAllMacros(db_, Path("all.xml"));
  const std::string all = Read(Path("all.xml"));
  RawSql("CREATE TRIGGER refuse BEFORE INSERT ON t_macro_data WHEN NEW.name = 'empty' "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  const size_t before = Macros().size();
  size_t events_before = 0;
  for (const MacroRecord& m : Macros()) events_before += Events(m.macro_id).size();
  EXPECT_FALSE(Import(all, 2).ok);
  EXPECT_EQ(Macros().size(), before);
  size_t events_after = 0;
  for (const MacroRecord& m : Macros()) events_after += Events(m.macro_id).size();
  EXPECT_EQ(events_after, events_before);
  RawSql("DROP TRIGGER refuse");
}

}  // namespace
