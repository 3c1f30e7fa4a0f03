/*
 * Turns scenario text into a list of mice. Each non-blank line, after it is cut at '#', must read
 * "mouse <code>" followed by option words. The code picks a built-in model, and ParseWord then
 * adjusts a copy of it one word at a time. ParseScenario checks afterwards that the chosen
 * connections exist on that model. The result replaces `mice` only when every line parsed, so a
 * failure leaves the caller's list as it was.
 */
#include "emulator/scenario.h"

#include <charconv>
#include <sstream>

#include "common/file_read.h"

namespace rodent {

namespace {

// Accepts only a whole decimal number from 0 to max: "", "12x" and "-3" all fail and leave `out`
// untouched.
bool ParseNumber(std::string_view s, int max, int* out) {
  int v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || v < 0 || v > max) return false;
  *out = v;
  return true;
}

// The first connection word drops the default one, and later ones add to it: "receiver" alone
// gives receiver only, while "receiver cable" gives both.
bool ParseWord(const std::string& word, ScenarioMouse* m, bool* connection) {
  if (word == "cable") {
    if (!*connection) m->receiver = false;
    m->cable = true;
    *connection = true;
  } else if (word == "receiver") {
    if (!*connection) m->cable = false;
    m->receiver = true;
    *connection = true;
  } else if (word == "off") {
    m->mouse_on = false;
  } else if (word == "upgrade") {
    m->upgrade_mode = true;
  } else if (word == "answer-unlinked") {
    m->identity_when_unlinked = true;
  } else if (word.rfind("battery=", 0) == 0) {
    const std::string_view v = std::string_view(word).substr(8);
    const size_t slash = v.find('/');
    // "battery=80" sets only the level: with no slash, substr(0, npos) is the whole value.
    if (!ParseNumber(v.substr(0, slash), 255, &m->battery_level)) return false;
    if (slash != std::string_view::npos && !ParseNumber(v.substr(slash + 1), 255, &m->battery_status)) {
      return false;
    }
  } else if (word.rfind("latency=", 0) == 0) {
    return ParseNumber(std::string_view(word).substr(8), 10'000, &m->latency_ms);
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool ParseScenario(std::string_view text, std::vector<ScenarioMouse>* mice, std::string* error) {
  std::vector<ScenarioMouse> out;
  std::istringstream lines{std::string(text)};
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& what) {
    if (error) *error = "line " + std::to_string(number) + ": " + what;
    return false;
  };
  while (std::getline(lines, line)) {
    ++number;
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string keyword;
    if (!(words >> keyword)) continue;
    if (keyword != "mouse") return fail("unknown keyword \"" + PrintableText(keyword) + "\"");
    std::string code;
    if (!(words >> code)) return fail("missing device code");
    std::optional<MouseModel> model = BuiltInModel(code);
    if (!model) return fail("unknown device code \"" + PrintableText(code) + "\"");
    // Checked before the words are read, so the 33rd mouse line fails even when its words are
    // wrong.
    if (out.size() == kMaxScenarioMice) return fail("more than " + std::to_string(kMaxScenarioMice) + " mice");
    ScenarioMouse m;
    m.model = *model;
    bool connection = false;
    std::string word;
    while (words >> word) {
      if (!ParseWord(word, &m, &connection)) return fail("cannot use \"" + PrintableText(word) + "\"");
    }
    // `code` needs no escaping here because BuiltInModel matched it.
    if (m.cable && m.model.cable_pid == 0) return fail(code + " has no cable connection");
    if (m.receiver && m.model.receiver_pid == 0) return fail(code + " has no receiver");
    out.push_back(std::move(m));
  }
  *mice = std::move(out);
  return true;
}

}  // namespace rodent
