#include "files/macro_exchange.h"

#include <system_error>

#include "common/text.h"
#include "files/xml_document.h"

namespace rodent {
namespace {

constexpr char16_t kDeclaration[] = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";

bool SetHeader(XmlDocument& doc, const MacroRecord& m) {
  return doc.SetAttribute(u"macro_name", m.name) && doc.SetAttribute(u"macro_type", m.play_type) &&
         doc.SetAttribute(u"play_times", m.play_times) && doc.SetAttribute(u"delay_type", m.delay_type) &&
         doc.SetAttribute(u"delay_time", m.delay_time);
}

// One "item" per event, below the current element (which is entered and left).
bool AppendEvents(XmlDocument& doc, const std::vector<MacroEvent>& events) {
  if (events.empty()) return true;
  bool ok = doc.EnterElement();
  for (const MacroEvent& e : events) {
    ok = ok && doc.AppendElement(u"item") && doc.SetAttribute(u"desc", e.desc) &&
         doc.SetAttribute(u"index", e.record_index) && doc.SetAttribute(u"type", e.type) &&
         doc.SetAttribute(u"value", e.value) && doc.SetAttribute(u"timestamp", e.delay_time);
  }
  return ok && doc.LeaveElement();
}

MacroExchangeResult Refused(std::string why) {
  MacroExchangeResult r;
  r.refused = std::move(why);
  return r;
}

MacroExchangeResult Save(XmlDocument& doc, bool built, const std::filesystem::path& file) {
  if (!built) return Refused("the document could not be built");
  if (!doc.SaveFile(file.string())) return Refused("the file could not be written: " + doc.LastResult());
  MacroExchangeResult r;
  r.ok = true;
  return r;
}

// ---- Import ----

struct PlannedMacro {
  MacroRecord header;
  std::vector<MacroEvent> events;
};

MacroRecord ReadHeader(const XmlDocument& doc) {
  MacroRecord m;
  m.name = doc.Attribute(u"macro_name");
  m.play_type = ParseDecimalInt(doc.Attribute(u"macro_type"));
  m.play_times = ParseDecimalInt(doc.Attribute(u"play_times"));
  m.delay_type = ParseDecimalInt(doc.Attribute(u"delay_type"));
  m.delay_time = ParseDecimalInt(doc.Attribute(u"delay_time"));
  return m;
}

class Reader {
 public:
  explicit Reader(MacroExchangeResult& result) : result_(result) {}

  // The "item" children of the current element; false when a bound is passed.
  bool ReadEvents(XmlDocument& doc, PlannedMacro& macro) {
    if (!doc.EnterElement()) return true;
    int count = 0;
    while (doc.FindNext(u"item")) {
      if (++count > kMaxEventsPerMacro || ++events_ > kMaxImportEvents) {
        refused_ = count > kMaxEventsPerMacro
                       ? "a macro of the file has more than " + std::to_string(kMaxEventsPerMacro) + " events"
                       : "the file has more than " + std::to_string(kMaxImportEvents) + " events";
        return false;
      }
      MacroEvent e;
      e.desc = doc.Attribute(u"desc");
      e.record_index = ParseDecimalInt(doc.Attribute(u"index"));
      e.type = ParseDecimalInt(doc.Attribute(u"type"));
      e.value = ParseDecimalInt(doc.Attribute(u"value"));
      e.delay_time = ParseDecimalInt(doc.Attribute(u"timestamp"));
      if (e.type < kMinMacroEventType || e.type > kMaxMacroEventType) {
        ++result_.skipped_events;
        continue;
      }
      macro.events.push_back(std::move(e));
    }
    doc.LeaveElement();
    return true;
  }

  bool AddMacro() {
    if (++macros_ > kMaxImportMacros) {
      refused_ = "the file has more than " + std::to_string(kMaxImportMacros) + " macros";
      return false;
    }
    return true;
  }

  const std::string& refused() const { return refused_; }

 private:
  MacroExchangeResult& result_;
  int events_ = 0;
  int macros_ = 0;
  std::string refused_;
};

enum class Layout { kSingle, kAll, kEither };

MacroExchangeResult Import(SettingsDb& db, const std::filesystem::path& file, Layout layout) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return Refused("the file does not exist");
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec) return Refused("the file cannot be read");
  if (size > kMaxMacroFileBytes) {
    return Refused("the file is larger than " + std::to_string(kMaxMacroFileBytes / (1024 * 1024)) + " MiB");
  }
  XmlDocument doc;
  if (!doc.LoadFile(file.string())) return Refused("the file is not well-formed XML");
  if (!doc.FindNext(u"macro") || !doc.EnterElement()) return Refused("the file is not a macro file");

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
    PlannedMacro& m = plan.emplace_back();
    reader.AddMacro();
    if (doc.FindNext(u"macroinfo")) m.header = ReadHeader(doc);
    if (doc.FindNext(u"macroitems") && !reader.ReadEvents(doc, m)) return Refused(reader.refused());
  } else {
    while (doc.FindNext(u"macro_item")) {
      if (!reader.AddMacro()) return Refused(reader.refused());
      PlannedMacro& m = plan.emplace_back();
      m.header = ReadHeader(doc);
      if (doc.EnterElement()) {
        if (doc.FindNext(u"record_item") && !reader.ReadEvents(doc, m)) return Refused(reader.refused());
        doc.LeaveElement();
      }
    }
  }

  std::vector<int> ids;
  const bool committed = db.RunTransaction([&] {
    for (PlannedMacro& m : plan) {
      const int id = db.InsertMacro(m.header);
      if (id <= 0) return false;
      for (MacroEvent& e : m.events) {
        e.macro_id = id;
        if (db.InsertMacroEvent(e) <= 0) return false;
      }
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

MacroExchangeResult ImportMacroFile(SettingsDb& db, const std::filesystem::path& file) {
  return Import(db, file, Layout::kEither);
}

}  // namespace rodent
