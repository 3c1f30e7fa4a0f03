/*
 * Reads the user's update service settings. Load builds the path of kUpdateServiceFile in the
 * config folder, reads it as a bounded regular file and passes the text to Parse. Parse takes
 * application, firmware and plain_http lines and records one problem line for anything else.
 * ApplicationBase and FirmwareBase then prefer the configured addresses over the shipped ones.
 */
#include "update/update_service.h"

#include <sstream>

#include "common/file_read.h"
#include "update/http_client.h"
#include "update/update_check.h"

namespace rodent {

namespace {

// A larger file is not parsed; whatever ReadRegularFile reports for it becomes a problem line.
constexpr size_t kFileMax = 64 * 1024;

std::string Trimmed(const std::string& text) {
  const char* blank = " \t\r";
  const size_t first = text.find_first_not_of(blank);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(blank) - first + 1);
}

}  // namespace

UpdateServiceConfig UpdateServiceConfig::Parse(const std::string& text, const std::string& path) {
  UpdateServiceConfig c;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    // Everything after '#' is dropped first, so a '#' inside a value also starts a comment.
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    line = Trimmed(line);
    if (line.empty()) continue;
    const std::string where = path + ": line " + std::to_string(number) + ": ";
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
      c.problems.push_back(where + "not \"name = value\"");
      continue;
    }
    const std::string name = Trimmed(line.substr(0, eq));
    const std::string value = Trimmed(line.substr(eq + 1));
    if (name == "application" || name == "firmware") {
      // An empty value is accepted and clears the address, so the shipped one is used. A refused
      // address skips the assignment, which leaves any earlier value in place. A later valid line
      // overrides an earlier one.
      if (!value.empty() && !IsHttpAddress(value)) {
        c.problems.push_back(where + name + " is not an http or https address");
        continue;
      }
      (name == "application" ? c.application : c.firmware) = value;
    } else if (name == "plain_http") {
      std::istringstream hosts(value);
      // Hosts are split at white space and add up across several plain_http lines.
      for (std::string host; hosts >> host;) c.plain_http_hosts.push_back(host);
    } else {
      c.problems.push_back(where + "unknown name \"" + PrintableText(name) + "\"");
    }
  }
  return c;
}

UpdateServiceConfig UpdateServiceConfig::Load(const std::string& config_folder) {
  // With no config folder there is nothing to read. A missing file likewise gives an empty
  // configuration with no problems.
  if (config_folder.empty()) return {};
  std::string path = config_folder;
  if (path.back() != '/') path += '/';
  path += kUpdateServiceFile;
  std::string text, why;
  switch (ReadRegularFile(path, kFileMax, &text, &why)) {
    case FileReadResult::kOk: return Parse(text, path);
    case FileReadResult::kMissing: return {};
    default: {
      UpdateServiceConfig c;
      c.problems.push_back(path + ": " + why);
      return c;
    }
  }
}

std::string UpdateServiceConfig::ApplicationBase(const std::string& shipped) const {
  if (application.empty()) return shipped;
  return application.back() == '/' ? application : application + "/";
}

std::string UpdateServiceConfig::FirmwareBase(const std::string& device_attr, const std::string& shipped) const {
  // The model's folder is added only when both the configured base and device_attr are set.
  // "…/firmware/" with "rodent_swift_8k" gives "…/firmware/rodent_swift_8k".
  if (firmware.empty() || device_attr.empty()) return shipped;
  return JoinAddress(firmware, device_attr);
}

}  // namespace rodent
