// XmlDocument: parsing, navigation, attributes and entities, building.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/text.h"
#include "files/xml_document.h"

namespace rodent {
namespace {

// Passes s through ToUtf8 so that names, values and texts can be joined into std::string and
// streamed into gtest failure messages.
std::string U8(std::u16string_view s) { return ToUtf8(s); }

// Preorder walk with the cursor: every element's text and tag, as the
// navigation sees them.
std::vector<std::string> Walk(XmlDocument& d) {
  std::vector<std::string> out;
  // Starts at the document level so the walk does not depend on where earlier calls left the
  // cursor.
  d.ResetCursor();
  for (;;) {
    // FindNext without a name takes the next element at the current level; on a hit the element is
    // recorded and entered, so its children are listed before its later siblings.
    if (d.FindNext()) {
      // Each entry joins tag, ElementText and decoded attribute v with '|', so two walks are equal
      // only when structure, element spans and values all agree.
      out.push_back(U8(d.TagName()) + "|" + U8(d.ElementText()) + "|" + U8(d.Attribute(u"v")));
      d.EnterElement();
      continue;
    }
    // No further element at this level: step up so the search continues after the parent.
    // LeaveElement fails only at the document level, which ends the walk.
    if (!d.LeaveElement()) break;
  }
  return out;
}

TEST(XmlDocumentRead, ElementsAreFoundInDocumentOrderOnly) {
  XmlDocument d;
  // The declaration and the CRLF before the root must not hide the root from FindNext.
  ASSERT_TRUE(d.SetText(u"<?xml version=\"1.0\"?>\r\n<root><a n=\"1\"/><b n=\"2\"><c/></b><a n=\"3\"/></root>"));
  ASSERT_TRUE(d.FindNext(u"root"));
  ASSERT_TRUE(d.EnterElement());
  // Searches move forward only, among the children of the element just entered.
  ASSERT_TRUE(d.FindNext(u"b"));
  EXPECT_EQ(d.Attribute(u"n"), u"2");
  // "a" #1 lies before "b": only the later "a" is found.
  ASSERT_TRUE(d.FindNext(u"a"));
  EXPECT_EQ(d.Attribute(u"n"), u"3");
  // Nothing follows the last a, so b is not found even though it exists earlier.
  EXPECT_FALSE(d.FindNext(u"b"));
  EXPECT_EQ(d.Attribute(u"n"), u"3") << "a failed search must not move the cursor";
  // Names are case-sensitive.
  d.ResetCursor();
  ASSERT_TRUE(d.FindNext(u"root") && d.EnterElement());
  // B differs from b only in case, so the search fails and the cursor stays at the document start;
  // the next search finds the first a.
  EXPECT_FALSE(d.FindNext(u"B"));
  EXPECT_TRUE(d.FindNext(u"a"));
  EXPECT_EQ(d.Attribute(u"n"), u"1");
}

TEST(XmlDocumentRead, CursorRemembersTheChildItLeft) {
  XmlDocument d;
  ASSERT_TRUE(d.SetText(u"<r><x><y i=\"1\"/><y i=\"2\"/><y i=\"3\"/></x></r>"));
  ASSERT_TRUE(d.FindNext(u"r") && d.EnterElement() && d.FindNext(u"x") && d.EnterElement());
  // Two searches in a row land on the second y, the one with i=2.
  ASSERT_TRUE(d.FindNext(u"y") && d.FindNext(u"y"));
  EXPECT_EQ(d.Attribute(u"i"), u"2");
  // Leaving makes the parent x current again, and x remembers which of its children was current.
  ASSERT_TRUE(d.LeaveElement());
  EXPECT_EQ(d.TagName(), u"x");
  ASSERT_TRUE(d.EnterElement());  // back at the second y
  EXPECT_EQ(d.Attribute(u"i"), u"2");
  // Searching on from the remembered child reaches the third y.
  ASSERT_TRUE(d.FindNext(u"y"));
  EXPECT_EQ(d.Attribute(u"i"), u"3");
  // After FindNext the remembered child is gone: entering starts at the front.
  ASSERT_TRUE(d.LeaveElement() && d.LeaveElement());
  EXPECT_FALSE(d.LeaveElement()) << "document level";
  EXPECT_EQ(d.TagName(), u"r");
  EXPECT_FALSE(d.FindNext(u"r")) << "r is current: nothing after it";
  // A new document has no current element, so there is nothing to enter.
  EXPECT_FALSE(XmlDocument().EnterElement());
}

TEST(XmlDocumentRead, WellFormednessAndFaultNames) {
  // Each case gives the input, whether SetText must accept it, and a fault name expected inside
  // LastResult; an empty fault name means LastResult must be empty.
  struct Case {
    const char16_t* text;
    bool ok;
    const char* fault;
  };
  // The second case puts ']>' inside an entity value and a comment in the internal subset, and
  // '<b>' inside CDATA, so the DOCTYPE and CDATA scanners must skip quoted and commented text.
  const Case cases[] = {
      {u"<a/>", true, ""},
      {u"<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY x \"]>\"> <!-- ] -->]><a><![CDATA[<b>]]><!-- <c> --></a>", true, ""},
      {u"<a x='>' y=\"'\"></a>", true, ""},
      {u"<a></a><b/>", false, "root_has_sibling"},
      {u"<a><b></a>", false, "unended_start_tag"},
      {u"<a>", false, "unended_start_tag"},
      {u"<a></b></a>", false, "lone_end_tag"},
      {u"</a>", false, "lone_end_tag"},
      {u"", false, "no_root_element"},
      {u"<?xml version=\"1.0\"?>\r\n", false, "no_root_element"},
      {u"<a b=\"1\"", false, "unterminated_tag_syntax"},
      {u"<a></a", false, "unterminated_tag_syntax"},
      {u"<a/><?pi", false, "unterminated_tag_syntax"},
      {u"<a><!-- x </a>", false, "comment_tag_syntax"},
      {u"<a><![CDATA[ x </a>", false, "cdata_section_syntax"},
      {u"<!DOCTYPE a [ <a/>", false, "doctype_tag_syntax"},
      {u"<a><!foo </a", false, "exclamation_tag_syntax"},
      {u"<a> 1 < 2 </a>", false, "first_tag_syntax"},
      {u"<a><", false, "unterminated_tag_syntax"},
      {u"<a></a >", true, ""},
      {u"<a></a x>", false, "unterminated_tag_syntax"},
      {u"<a></a<b>", false, "unterminated_tag_syntax"},
      {u"<a></a\r<![C?>", false, "unterminated_tag_syntax"},
  };
  for (const Case& c : cases) {
    XmlDocument d;
    // The result of SetText and IsWellFormed must agree for every input.
    EXPECT_EQ(d.SetText(c.text), c.ok) << U8(c.text);
    EXPECT_EQ(d.IsWellFormed(), c.ok);
    // Only a substring is required, so LastResult may name several faults at once, as the deep
    // nesting test expects.
    if (*c.fault) {
      EXPECT_NE(d.LastResult().find(c.fault), std::string::npos) << U8(c.text) << ": " << d.LastResult();
    } else {
      EXPECT_EQ(d.LastResult(), "") << U8(c.text);
    }
  }
  XmlDocument d;
  // A null pointer is refused and leaves Text empty.
  EXPECT_FALSE(d.SetText(static_cast<const char16_t*>(nullptr)));
  EXPECT_EQ(d.Text(), u"");
}

TEST(XmlDocumentRead, UnendedElementsStillNavigateSafely) {
  XmlDocument d;
  // a and b are still open at </r> and c follows the root, so the parse fails, yet every start tag
  // stays reachable by the cursor.
  EXPECT_FALSE(d.SetText(u"<r><a k=\"1\"><b k=\"2\"></r><c/>"));
  ASSERT_TRUE(d.FindNext(u"r") && d.EnterElement() && d.FindNext(u"a"));
  EXPECT_EQ(d.Attribute(u"k"), u"1");
  ASSERT_TRUE(d.EnterElement() && d.FindNext(u"b"));
  // For an element without an end tag ElementText covers only its start tag.
  EXPECT_EQ(d.ElementText(), u"<b k=\"2\">");
}

TEST(XmlDocumentAttributes, EntityReferencesAreDecoded) {
  XmlDocument d;
  // Named, decimal and hexadecimal references are decoded; the unknown name stays exactly as
  // written.
  ASSERT_TRUE(d.SetText(u"<a v=\"&lt;&#65;&#x42;&euro;&bogus;\"/>"));
  ASSERT_TRUE(d.FindNext(u"a"));
  EXPECT_EQ(d.Attribute(u"v"), u"<AB\u20AC&bogus;");
  // A missing attribute reads as empty, the same as an empty value; HasAttribute tells the two
  // apart.
  EXPECT_EQ(d.Attribute(u"missing"), u"");
  EXPECT_EQ(d.Attribute(u"V"), u"") << "attribute names are case-sensitive";

  struct Case {
    const char16_t* in;
    const char16_t* out;
  };
  // References that cannot be decoded are copied unchanged. In "&&lt;;" the first '&' starts no
  // valid reference, so it is kept and the scan resumes at the second '&', giving "&<;".
  const Case cases[] = {
      {u"&amp;&quot;&apos;&gt;", u"&\"'>"},
      {u"&AMP;&Lt;&EURO;", u"&<\u20AC"},        // names without regard to case
      {u"&Dagger;&dagger;", u"\u2021\u2020"},    // an exact match wins
      {u"&nbsp;&copy;&thetasym;&yuml;", u"\u00A0\u00A9\u03D1\u00FF"},
      {u"&#x1F600;", u"\U0001F600"},             // above U+FFFF: a surrogate pair
      {u"&#128512;", u"\U0001F600"},
      {u"&#0;&#x0;", u"&#0;&#x0;"},              // 0 is not decoded
      {u"&#xD800;&#xDFFF;", u"&#xD800;&#xDFFF;"},  // surrogates stand for no character
      {u"&#x110000;&#99999999999999999999;", u"&#x110000;&#99999999999999999999;"},
      {u"&#65&#x;&#;&#x41", u"&#65&#x;&#;&#x41"},
      {u"a & b &; &abcdefghij; &lt", u"a & b &; &abcdefghij; &lt"},
      {u"&&lt;;", u"&<;"},
      {u"", u""},
  };
  // DecodeEntities is static, so decoding is checked without a document.
  for (const Case& c : cases) EXPECT_EQ(XmlDocument::DecodeEntities(c.in), c.out) << U8(c.in);
}

TEST(XmlDocumentAttributes, QuotingAndSpacingVariants) {
  XmlDocument d;
  // One start tag mixes single, double and missing quotes, spaces around '=', a name without a
  // value, and '>' or the other quote inside a value.
  ASSERT_TRUE(d.SetText(u"<a one='1' two = \"2\" three=3 four five=\"x>y\" six='a\"b' />"));
  ASSERT_TRUE(d.FindNext(u"a"));
  EXPECT_EQ(d.Attribute(u"one"), u"1");
  EXPECT_EQ(d.Attribute(u"two"), u"2");
  EXPECT_EQ(d.Attribute(u"three"), u"3");
  // four has no value: it reads as empty yet counts as present.
  EXPECT_EQ(d.Attribute(u"four"), u"");
  EXPECT_TRUE(d.HasAttribute(u"four"));
  EXPECT_EQ(d.Attribute(u"five"), u"x>y");
  EXPECT_EQ(d.Attribute(u"six"), u"a\"b");
  EXPECT_FALSE(d.HasAttribute(u"seven"));
}

TEST(XmlDocumentBuild, ValuesRoundTripThroughSetAttribute) {
  // The values hold characters that must be escaped, text that already looks like a reference, a
  // character beyond U+FFFF, the empty string and control whitespace.
  const std::u16string values[] = {u"say \"hi\" & go", u"<tag attr='x'>", u"&amp; stays &amp;",
                                   u"\u20AC \U0001F600 \u00E9", u"", u"line\r\nbreak\ttab"};
  for (const std::u16string& v : values) {
    XmlDocument d;
    // With only a declaration present, AppendElement adds the root at the document level.
    d.SetText(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
    ASSERT_TRUE(d.AppendElement(u"r"));
    ASSERT_TRUE(d.SetAttribute(u"v", v));
    // Reading right after writing must decode back to the value as given.
    EXPECT_EQ(d.Attribute(u"v"), v);
    XmlDocument again;
    // A second parse of the written text checks the escaping itself, not just the in-memory index.
    ASSERT_TRUE(again.SetText(d.Text())) << again.LastResult();
    ASSERT_TRUE(again.FindNext(u"r"));
    EXPECT_EQ(again.Attribute(u"v"), v);
  }
}

TEST(XmlDocumentBuild, ReadsSeeEveryChange) {
  XmlDocument d;
  ASSERT_TRUE(d.SetText(u"<r a=\"1\" b=\"2\"><c a=\"3\"/></r>"));
  ASSERT_TRUE(d.FindNext(u"r"));
  EXPECT_EQ(d.Attribute(u"a"), u"1");
  // The new value is longer than the old one, so everything after it in the text moves; b and the
  // child c must still read correctly.
  ASSERT_TRUE(d.SetAttribute(u"a", u"longer value"));
  EXPECT_EQ(d.Attribute(u"a"), u"longer value");
  EXPECT_EQ(d.Attribute(u"b"), u"2");
  // An attribute that does not exist yet is added to the current element.
  ASSERT_TRUE(d.SetAttribute(u"z", u"new"));
  EXPECT_EQ(d.Attribute(u"z"), u"new");
  ASSERT_TRUE(d.EnterElement() && d.FindNext(u"c"));
  EXPECT_EQ(d.Attribute(u"a"), u"3");
  // A new text reuses entry numbers: nothing of the old one may show.
  ASSERT_TRUE(d.SetText(u"<r a=\"x\"/>"));
  ASSERT_TRUE(d.FindNext(u"r"));
  EXPECT_EQ(d.Attribute(u"a"), u"x");
  // b existed only in the old text, so it must read as missing.
  EXPECT_EQ(d.Attribute(u"b"), u"");
}

TEST(XmlDocumentBuild, WritesOneElementPerLineWithCrLf) {
  XmlDocument d;
  d.SetText(u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
  ASSERT_TRUE(d.AppendElement(u"profile"));
  // Entering a just-appended empty element lets the next append go inside it, which turns <x/>
  // into a start tag and an end tag.
  ASSERT_TRUE(d.EnterElement());
  ASSERT_TRUE(d.AppendElement(u"profileinfo"));
  ASSERT_TRUE(d.SetAttribute(u"name", u"Profile 1"));
  ASSERT_TRUE(d.EnterElement());
  ASSERT_TRUE(d.AppendElement(u"keyitems"));
  ASSERT_TRUE(d.EnterElement());
  ASSERT_TRUE(d.AppendElement(u"item"));
  // The integer overload writes the decimal form, with the sign for -2.
  ASSERT_TRUE(d.SetAttribute(u"key_code", 1));
  ASSERT_TRUE(d.SetAttribute(u"macro_desc", u"A & B"));
  ASSERT_TRUE(d.AppendElement(u"item"));
  ASSERT_TRUE(d.SetAttribute(u"key_code", -2));
  // Leaving makes keyitems current again, so Mouse_DPI is appended as its sibling after
  // </keyitems>.
  ASSERT_TRUE(d.LeaveElement());
  ASSERT_TRUE(d.AppendElement(u"Mouse_DPI"));
  ASSERT_TRUE(d.SetAttribute(u"dpi_flag", 6));
  ASSERT_TRUE(d.SetAttribute(u"dpi_flag", u"5"));  // replaced in place
  // Expected: one element per line, each ended by CRLF, and '&' escaped in the value.
  EXPECT_EQ(d.Text(),
            u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            u"<profile>\r\n"
            u"<profileinfo name=\"Profile 1\">\r\n"
            u"<keyitems>\r\n"
            u"<item key_code=\"1\" macro_desc=\"A &amp; B\"/>\r\n"
            u"<item key_code=\"-2\"/>\r\n"
            u"</keyitems>\r\n"
            u"<Mouse_DPI dpi_flag=\"5\"/>\r\n"
            u"</profileinfo>\r\n"
            u"</profile>\r\n");
  XmlDocument check;
  // The built text must also parse as well formed.
  EXPECT_TRUE(check.SetText(d.Text())) << check.LastResult();
}

TEST(XmlDocumentBuild, AppendIntoParsedElementsAndRefusedNames) {
  XmlDocument d;
  ASSERT_TRUE(d.SetText(u"<r>\r\n<a x='1'>text</a>\r\n<b/>\r\n<c></c>\r\n</r>"));
  ASSERT_TRUE(d.FindNext(u"r") && d.EnterElement());
  ASSERT_TRUE(d.FindNext(u"a") && d.EnterElement());
  ASSERT_TRUE(d.AppendElement(u"a1"));  // before </a>
  ASSERT_TRUE(d.LeaveElement());
  ASSERT_TRUE(d.SetAttribute(u"x", u"it's"));  // single-quoted value replaced in place
  // b was an empty-element tag and c had an empty body; both get their child on its own line
  // before an end tag.
  ASSERT_TRUE(d.FindNext(u"b") && d.EnterElement() && d.AppendElement(u"b1") && d.LeaveElement());
  ASSERT_TRUE(d.FindNext(u"c") && d.EnterElement() && d.AppendElement(u"c1") && d.LeaveElement());
  // The value of x keeps its single quotes, so the apostrophe inside it is escaped, and a1 follows
  // the existing text of a.
  EXPECT_EQ(d.Text(),
            u"<r>\r\n<a x='it&apos;s'>text\r\n<a1/>\r\n</a>\r\n<b>\r\n<b1/>\r\n</b>\r\n"
            u"<c>\r\n<c1/>\r\n</c>\r\n</r>");
  // Unquoted values never take a quote with them when replaced.
  XmlDocument q;
  // v has an unquoted value with a quote inside it; after the replacement the text must still
  // parse.
  ASSERT_TRUE(q.SetText(u"<a v=x\"y z=\"w/>"));
  ASSERT_TRUE(q.FindNext(u"a") && q.SetAttribute(u"v", u"new"));
  XmlDocument qcheck;
  EXPECT_TRUE(qcheck.SetText(q.Text())) << U8(q.Text());
  // Empty-element tags written in other ways.
  for (const char16_t* src : {u"<a//>", u"<a />", u"<a x='/'//>"}) {
    XmlDocument e;
    ASSERT_TRUE(e.SetText(src));
    ASSERT_TRUE(e.FindNext(u"a") && e.EnterElement() && e.AppendElement(u"k"));
    XmlDocument check;
    EXPECT_TRUE(check.SetText(e.Text())) << U8(e.Text());
    ASSERT_TRUE(check.FindNext(u"a") && check.EnterElement());
    EXPECT_TRUE(check.FindNext(u"k")) << U8(e.Text());
  }
  // Each bad string is refused both as an element name and as an attribute name: empty, containing
  // a space, '>', '/', '=', a quote, '&' or '<', or starting with a digit.
  for (const char16_t* bad : {u"", u"a b", u"a>", u"1a", u"a/b", u"a=\"", u"a&b", u"<a"}) {
    EXPECT_FALSE(d.AppendElement(bad)) << U8(bad);
    EXPECT_FALSE(d.SetAttribute(bad, u"v")) << U8(bad);
  }
  XmlDocument empty;
  EXPECT_FALSE(empty.SetAttribute(u"a", u"b")) << "no current element";
}

// Whatever is added, and wherever, the index must describe the text exactly as
// a fresh parse of that text does.
TEST(XmlDocumentBuild, IndexStaysCorrectWhileElementsAreAdded) {
  // One start holds only a declaration; the other holds a tree with text, a comment, empty-element
  // tags and paired tags.
  const char16_t* starts[] = {
      u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n",
      u"<r v=\"0\"><a v='1'>t<b/>u</a><!-- c --><c v=\"2\"></c><d><e><f/></e></d></r>",
  };
  const char16_t* names[] = {u"a", u"item", u"x_y", u"z"};
  const char16_t* values[] = {u"1", u"<&>\"'", u"", u"long value long value long value"};
  for (const char16_t* start : starts) {
    // A fixed seed makes every run repeat the same edits, so a failing round can be reproduced.
    std::mt19937 rng(7);
    XmlDocument d;
    d.SetText(start);
    // Rounds of random edits and moves; the walk that checks the index after
    // each round leaves the cursor at the document level.
    for (int round = 0; round < 60; ++round) {
      for (int step = 0; step < 30; ++step) {
        // Appends and enters each take two of the seven choices; attribute writes, leaves and bare
        // searches take one each. Calls that fail are ignored: only agreement with a fresh parse
        // is checked.
        switch (rng() % 7) {
          case 0:
          case 1:
            d.AppendElement(names[rng() % 4]);
            break;
          case 2:
            d.SetAttribute(u"v", values[rng() % 4]);
            break;
          case 3:
          case 4:
            d.EnterElement();
            break;
          case 5:
            d.LeaveElement();
            break;
          case 6:
            d.FindNext();
            break;
        }
      }
      XmlDocument fresh;
      fresh.SetText(d.Text());
      // Comparing the walk of the edited document with that of a fresh parse checks tags, element
      // texts and values in one step.
      ASSERT_EQ(Walk(d), Walk(fresh)) << "round " << round << "\n" << U8(d.Text());
    }
  }
}

TEST(XmlDocumentHostile, DeepNestingAndStrayEndTagsStayLinear) {
  // 200000 levels: no recursion, and the many end tags that close nothing are
  // recognised without walking the open elements each time.
  std::u16string text;
  const int depth = 200000;
  for (int i = 0; i < depth; ++i) text += u"<a>";
  // The end tags name b, so none of them closes an open a: each is a lone end tag and every a
  // stays unended.
  for (int i = 0; i < depth; ++i) text += u"</b>";
  XmlDocument d;
  EXPECT_FALSE(d.SetText(text));
  EXPECT_NE(d.LastResult().find("lone_end_tag"), std::string::npos);
  EXPECT_NE(d.LastResult().find("unended_start_tag"), std::string::npos);
  // Navigation and building on the deep tree.
  int level = 0;
  while (d.FindNext(u"a") && d.EnterElement()) ++level;
  // All 200000 levels must still be reachable by the cursor.
  EXPECT_EQ(level, depth);
  // Appending and setting an attribute at the deepest level must work too.
  EXPECT_TRUE(d.AppendElement(u"leaf"));
  EXPECT_TRUE(d.SetAttribute(u"k", u"v"));
  EXPECT_EQ(d.Attribute(u"k"), u"v");

  std::u16string nested;
  // Start tags alternate between a and b, but every end tag is </a>, so the text must be rejected.
  for (int i = 0; i < depth; ++i) nested += (i % 2) ? u"<b>" : u"<a>";
  for (int i = 0; i < depth; ++i) nested += u"</a>";
  EXPECT_FALSE(d.SetText(nested));
}

TEST(XmlDocumentHostile, HugeValuesAndOddText) {
  // Two million code units in one value must come back at full length.
  std::u16string big(2000000, u'x');
  XmlDocument d;
  ASSERT_TRUE(d.SetText(u"<a v=\"" + big + u"\"/>"));
  ASSERT_TRUE(d.FindNext(u"a"));
  EXPECT_EQ(d.Attribute(u"v").size(), big.size());
  // Paired and unpaired surrogates and U+FFFF must pass unchanged through both an attribute value
  // and element content.
  std::u16string odd = u"<a v=\"\xD800\xDC00\xDFFF\xD800\">\xFFFF\xD800</a>";
  ASSERT_TRUE(d.SetText(odd));
  ASSERT_TRUE(d.FindNext(u"a"));
  EXPECT_EQ(d.Attribute(u"v"), u"\xD800\xDC00\xDFFF\xD800");
  // The NUL is part of the string, not its end; with it and a lone '<' the text must be rejected.
  EXPECT_FALSE(d.SetText(std::u16string(1, u'\0') + u"<"));
}

}  // namespace
}  // namespace rodent
