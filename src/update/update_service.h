#pragma once
// The update service the user configured, in "<config folder>/update.conf"
// ($XDG_CONFIG_HOME/Rodent/update.conf): one "name = value" line each, '#'
// starts a comment.
//
//   application = https://updates.example.net/rodent/app/
//   firmware = https://updates.example.net/rodent/firmware/
//   plain_http = mirror.lan
//
// `application` is the base of the application's version document and
// packages; `firmware` the base below which each model's firmware lies, in a
// folder named after the model's description file (".../firmware/
// rodent_swift_8k/mouse/version"); `plain_http` names hosts that may be
// reached over plain http (space separated; loopback addresses always may).
// These come before the addresses of config.xml and the descriptions, which
// Rodent ships without any. Without an address no check is made.
#include <string>
#include <vector>

namespace rodent {

inline constexpr char kUpdateServiceFile[] = "update.conf";

struct UpdateServiceConfig {
  std::string application;
  std::string firmware;
  std::vector<std::string> plain_http_hosts;
  std::vector<std::string> problems;  // lines that were not taken, one line each

  // Reads the file of `config_folder`; a missing file is no problem.
  static UpdateServiceConfig Load(const std::string& config_folder);
  // Reads the text of such a file (`path` names it in the problems).
  static UpdateServiceConfig Parse(const std::string& text, const std::string& path);

  // The application base in use: the configured one, else `shipped`.
  std::string ApplicationBase(const std::string& shipped) const;
  // A model's firmware base: the configured one with the model's folder, else `shipped`.
  std::string FirmwareBase(const std::string& device_attr, const std::string& shipped) const;
};

}  // namespace rodent
