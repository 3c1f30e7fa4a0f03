/*
 * Writes macros from the settings database into XML exchange files, and reads such files back into
 * new macros. Export walks the database straight into an XmlDocument and then saves it in one
 * step. BuildMacroDocument and BuildAllMacrosDocument can also be called alone. Import first
 * checks the file, then walks it with a Reader into a list of PlannedMacro values, passing each
 * header value and event through the value rules. It counts what it drops in one shared
 * MacroExchangeResult, and nothing is written until the whole file has been read, after which
 * every macro is stored in a single database transaction.
 */
#include "files/macro_exchange.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "common/file_read.h"
#include "common/text.h"
#include "files/xml_document.h"
#include "store/key_functions.h"
#include "store/value_rules.h"

namespace rodent {
namespace {

// SetText writes this before the root element is appended, so every exported file starts with the
// declaration and a CR LF.
constexpr char16_t kDeclaration[] = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";

// The attributes are set in the header's documented order, and the chain stops at the first failed
// SetAttribute and returns false.
bool SetHeader(XmlDocument& doc, const MacroRecord& m) {
  return doc.SetAttribute(u"macro_name", m.name) && doc.SetAttribute(u"macro_type", m.play_type) &&
         doc.SetAttribute(u"play_times", m.play_times) && doc.SetAttribute(u"delay_type", m.delay_type) &&
         doc.SetAttribute(u"delay_time", m.delay_time);
}

// One "item" per event, below the current element (which is entered and left).
bool AppendEvents(XmlDocument& doc, const std::vector<MacroEvent>& events) {
  // An empty list adds no child, so the element stays empty and needs no Enter/Leave pair.
  if (events.empty()) return true;
  // ok accumulates: once a call fails, the && short-circuits, so no later item is appended,
  // although the loop still runs to its end.
  bool ok = doc.EnterElement();
  for (const MacroEvent& e : events) {
    ok = ok && doc.AppendElement(u"item") && doc.SetAttribute(u"desc", e.desc) &&
         doc.SetAttribute(u"index", e.record_index) && doc.SetAttribute(u"type", e.type) &&
         doc.SetAttribute(u"value", e.value) && doc.SetAttribute(u"timestamp", e.delay_time);
  }
  return ok && doc.LeaveElement();
}

// ok stays false and macro_ids stays empty, so callers tell a failure by refused being set.
MacroExchangeResult Refused(std::string why) {
  MacroExchangeResult r;
  r.refused = std::move(why);
  return r;
}

// built is the builder's result, so a failed build is reported before any file is touched.
MacroExchangeResult Save(XmlDocument& doc, bool built, const std::filesystem::path& file) {
  if (!built) return Refused("the document could not be built");
  if (!doc.SaveFile(file.string())) return Refused("the file could not be written: " + doc.LastResult());
  MacroExchangeResult r;
  r.ok = true;
  return r;
}

// ---- Import ----

constexpr size_t kMaxNotes = 50;

// One macro as read from the file, kept apart from the database until the whole file has stayed
// within the bounds.
struct PlannedMacro {
  MacroRecord header;
  bool name_refused = false;  // the macro gets a new name ("Custom N")
  int refused_events = 0;
  std::vector<MacroEvent> events;
};

// Holds the running totals of one import: events_ and macros_ count across the whole file, while
// the notes and skip counters go straight into the shared result. refused_ is set only when a
// bound is passed, and it then names that bound.
class Reader {
 public:
  explicit Reader(MacroExchangeResult& result) : result_(result) {}

  // The header attributes of the current element. A value the macro page could
  // not have stored is skipped: the macro takes what a new macro has.
  void ReadHeader(const XmlDocument& doc, PlannedMacro& macro) {
    MacroRecord& m = macro.header;
    m.name = doc.Attribute(u"macro_name");
    if (const std::string problem = MacroNameProblem(m.name); !problem.empty()) {
      macro.name_refused = true;
      Note(&result_.skipped_values, "macro_name \"" + ToUtf8(m.name) + "\": " + problem);
    }
    // The numbers of a new macro (SettingsDb::CreateMacro).
    m.play_type = 0;
    m.play_times = 1;
    m.delay_type = 1;
    m.delay_time = 0;
    Number(doc, u"macro_type", &m.play_type, [](int v) { return MacroPlayTypeValid(v); });
    Number(doc, u"play_times", &m.play_times, [](int v) { return MacroPlayTimesValid(v); });
    Number(doc, u"delay_type", &m.delay_type, [](int v) { return MacroDelayTypeValid(v); });
    // delay_time is judged against the delay type just taken, so delay_type must be read first; a
    // refused delay_type leaves 1, and delay_time is then checked under type 1.
    const int type = m.delay_type;
    // When the fixed delay type ends up with no accepted delay_time, whether it was absent or
    // refused, the page's default fills it; other types keep 0.
    if (!Number(doc, u"delay_time", &m.delay_time, [type](int v) { return MacroDelayTimeValid(type, v); }) &&
        type == kFixedDelayType) {
      m.delay_time = kDefaultFixedDelay;  // what the page puts in an empty box
    }
  }

  // The "item" children of the current element; false when a bound is passed.
  bool ReadEvents(XmlDocument& doc, PlannedMacro& macro) {
    // An element without children has no events, which is not a bound being passed.
    if (!doc.EnterElement()) return true;
    int count = 0;
    while (doc.FindNext(u"item")) {
      // Any one item over a bound refuses the whole import. Because of the ||, events_ only
      // advances while the macro is within its own bound; the 1001st item of one macro fails on
      // count alone.
      if (++count > kMaxEventsPerMacro || ++events_ > kMaxImportEvents) {
        refused_ = count > kMaxEventsPerMacro
                       ? "a macro of the file has more than " + std::to_string(kMaxEventsPerMacro) + " events"
                       : "the file has more than " + std::to_string(kMaxImportEvents) + " events";
        return false;
      }
      const std::optional<int> type = StrictDecimal(doc.Attribute(u"type"));
      const std::optional<int> value = StrictDecimal(doc.Attribute(u"value"));
      // This is preset as the note for an unparsable type or value, and CheckMacroEvent may
      // replace it with its own reason.
      std::string problem = "type \"" + ToUtf8(doc.Attribute(u"type")) + "\" or value \"" +
                            ToUtf8(doc.Attribute(u"value")) + "\" is not a whole number";
      if (!type || !value || !CheckMacroEvent(*type, *value, &problem)) {
        ++macro.refused_events;
        // count is the item's position among this macro's items, refused ones included, so the
        // note points at the file's item.
        Note(&result_.skipped_events, "event " + std::to_string(count) + ": " + problem);
        continue;
      }
      MacroEvent e;
      e.type = *type;
      e.value = *value;
      // The line the editor shows for it, not the file's text.
      e.desc = RecordedEventText(e.type, e.value);
      e.record_index = ParseDecimalInt(doc.Attribute(u"index"));
      e.delay_time = ParseDecimalInt(doc.Attribute(u"timestamp"));
      macro.events.push_back(std::move(e));
    }
    doc.LeaveElement();
    // In the file's order of indexes, numbered from 0 as the editor keeps them.
    std::stable_sort(macro.events.begin(), macro.events.end(),
                     [](const MacroEvent& a, const MacroEvent& b) { return a.record_index < b.record_index; });
    for (size_t i = 0; i < macro.events.size(); ++i) macro.events[i].record_index = static_cast<int>(i);
    return true;
  }

  bool AddMacro() {
    // A macro is counted before it is read, so the 1001st macro_item refuses the file before its
    // header is looked at.
    if (++macros_ > kMaxImportMacros) {
      refused_ = "the file has more than " + std::to_string(kMaxImportMacros) + " macros";
      return false;
    }
    return true;
  }

  // A macro with neither a name nor an event to keep is not imported.
  bool Usable(const PlannedMacro& m) {
    // A refused name is replaced later, so a macro is dropped only when it also kept no event.
    if (!m.name_refused || !m.events.empty()) return true;
    Note(&result_.skipped_macros, "a macro without a usable name or event");
    return false;
  }

  const std::string& refused() const { return refused_; }

 private:
  void Note(int* counter, const std::string& note) {
    ++*counter;
    // The counter always grows, while only the text is capped at kMaxNotes lines.
    if (result_.notes.size() < kMaxNotes) result_.notes.push_back(note);
  }

  // An attribute that is given must be a whole number the rule accepts; true
  // when it was taken, false when it was absent or refused (`out` unchanged).
  template <class Rule>
  bool Number(const XmlDocument& doc, const char16_t* name, int* out, Rule rule) {
    if (!doc.HasAttribute(name)) return false;
    const std::u16string text = doc.Attribute(name);
    const std::optional<int> n = StrictDecimal(text);
    if (n && rule(*n)) {
      *out = *n;
      return true;
    }
    Note(&result_.skipped_values, ToUtf8(name) + " \"" + ToUtf8(text) + "\" is not a value the macro page offers");
    return false;
  }

  MacroExchangeResult& result_;
  int events_ = 0;
  int macros_ = 0;
  std::string refused_;
};

enum class Layout { kSingle, kAll, kEither };

// Every check that needs no parsing comes first, so an oversized or non-regular file is refused
// before LoadFile reads it.
MacroExchangeResult Import(SettingsDb& db, const std::filesystem::path& file, Layout layout) {
  // A folder, a FIFO or a device is named as what it is.
  if (const std::string what = NotAFileReason(file.string()); !what.empty()) return Refused("the file " + what);
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec) return Refused("the file cannot be read");
  if (size > kMaxMacroFileBytes) {
    // The MiB figure is rounded down by integer division.
    return Refused("the file is larger than " + std::to_string(kMaxMacroFileBytes / (1024 * 1024)) + " MiB");
  }
  XmlDocument doc;
  if (!doc.LoadFile(file.string())) return Refused("the file is not well-formed XML");
  if (!doc.FindNext(u"macro") || !doc.EnterElement()) return Refused("the file is not a macro file");

  // kEither decides by the root's first child: macroinfo means the single layout, and anything
  // else the all-macros layout. The cursor is then reset and the root entered again, so both
  // layouts start reading from the same place.
  if (layout == Layout::kEither) {
    layout = Layout::kAll;
    if (doc.FindNext() && doc.TagName() == u"macroinfo") layout = Layout::kSingle;
    doc.ResetCursor();
    doc.FindNext(u"macro");
    doc.EnterElement();
  }

  MacroExchangeResult result;
  Reader reader(result);
  std::vector<PlannedMacro> plan;
  if (layout == Layout::kSingle) {
    PlannedMacro m;
    reader.AddMacro();
    if (doc.FindNext(u"macroinfo")) {
      reader.ReadHeader(doc, m);
    } else {
      // Without macroinfo, ReadHeader is not called, and the macro is marked so that it can only
      // get a generated name.
      m.name_refused = true;  // no name at all
    }
    if (doc.FindNext(u"macroitems") && !reader.ReadEvents(doc, m)) return Refused(reader.refused());
    plan.push_back(std::move(m));
  } else {
    while (doc.FindNext(u"macro_item")) {
      if (!reader.AddMacro()) return Refused(reader.refused());
      PlannedMacro m;
      reader.ReadHeader(doc, m);
      // A macro_item without children still yields a macro with its header and no events.
      if (doc.EnterElement()) {
        if (doc.FindNext(u"record_item") && !reader.ReadEvents(doc, m)) return Refused(reader.refused());
        doc.LeaveElement();
      }
      plan.push_back(std::move(m));
    }
  }
  // read counts the macros before filtering, so a file with no macro elements at all (read 0) is
  // not refused: it commits an empty transaction and returns ok with no ids.
  const size_t read = plan.size();
  std::erase_if(plan, [&reader](const PlannedMacro& m) { return !reader.Usable(m); });
  // Every macro read was dropped, and the result keeps its counters and notes so the caller can
  // show why.
  if (read > 0 && plan.empty()) {
    result.refused = "nothing in the file is a macro this program could make";
    return result;  // not ok, with what was skipped
  }

  std::vector<int> ids;
  // A false return inside the transaction stores nothing of the file, and ids are only handed out
  // after the commit.
  const bool committed = db.RunTransaction([&] {
    std::vector<MacroRecord> existing;
    db.ListMacros(existing);
    for (PlannedMacro& m : plan) {
      if (m.name_refused) {
        // existing grows with each generated name, so two nameless macros in one file get two
        // different names.
        m.header.name = NewMacroName(existing);
        existing.push_back(m.header);
      }
      const int id = db.InsertMacro(m.header);
      // An id of zero or below is a failed insert and aborts the transaction.
      if (id <= 0) return false;
      for (MacroEvent& e : m.events) e.macro_id = id;
      if (!db.InsertMacroEvents(std::move(m.events))) return false;
      ids.push_back(id);
    }
    return true;
  });
  if (!committed) return Refused("the settings database could not be written; nothing was imported");
  result.ok = true;
  result.macro_ids = std::move(ids);
  return result;
}

}  // namespace

// The macro is read first, so an unknown id builds nothing. The root holds macroinfo followed by
// macroitems, and the final LeaveElement steps back out of the root's children.
bool BuildMacroDocument(SettingsDb& db, int macro_id, XmlDocument& doc) {
  MacroRecord macro;
  if (!db.GetMacro(macro_id, macro)) return false;
  std::vector<MacroEvent> events;
  db.ListMacroEvents(macro_id, events);
  doc.SetText(kDeclaration);  // the root follows
  bool ok = doc.AppendElement(u"macro") && doc.EnterElement();
  ok = ok && doc.AppendElement(u"macroinfo") && SetHeader(doc, macro);
  ok = ok && doc.AppendElement(u"macroitems") && AppendEvents(doc, events);
  return ok && doc.LeaveElement();
}

// Each macro gets a macro_item, and record_item is added only when the macro has events, which is
// the shape the importer reads.
bool BuildAllMacrosDocument(SettingsDb& db, XmlDocument& doc) {
  std::vector<MacroRecord> macros;
  db.ListMacros(macros);
  doc.SetText(kDeclaration);  // the root follows
  bool ok = doc.AppendElement(u"macro") && doc.EnterElement();
  for (const MacroRecord& macro : macros) {
    std::vector<MacroEvent> events;
    db.ListMacroEvents(macro.macro_id, events);
    ok = ok && doc.AppendElement(u"macro_item") && SetHeader(doc, macro);
    if (ok && !events.empty()) {
      ok = doc.EnterElement() && doc.AppendElement(u"record_item") && AppendEvents(doc, events) &&
           doc.LeaveElement();
    }
  }
  return ok && doc.LeaveElement();
}

// The existence check here gives its own reason, because a false from BuildMacroDocument cannot
// tell a missing macro from a failed build.
MacroExchangeResult ExportMacro(SettingsDb& db, int macro_id, const std::filesystem::path& file) {
  MacroRecord macro;
  if (!db.GetMacro(macro_id, macro)) return Refused("the macro does not exist");
  XmlDocument doc;
  const bool built = BuildMacroDocument(db, macro_id, doc);
  return Save(doc, built, file);
}

MacroExchangeResult ExportAllMacros(SettingsDb& db, const std::filesystem::path& file) {
  XmlDocument doc;
  const bool built = BuildAllMacrosDocument(db, doc);
  return Save(doc, built, file);
}

MacroExchangeResult ImportMacro(SettingsDb& db, const std::filesystem::path& file) {
  return Import(db, file, Layout::kSingle);
}

MacroExchangeResult ImportMacros(SettingsDb& db, const std::filesystem::path& file) {
  return Import(db, file, Layout::kAll);
}

// This is the entry point for a file whose layout is not known beforehand.
MacroExchangeResult ImportMacroFile(SettingsDb& db, const std::filesystem::path& file) {
  return Import(db, file, Layout::kEither);
}

}  // namespace rodent
