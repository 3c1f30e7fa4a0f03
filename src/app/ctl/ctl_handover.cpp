#include "app/ctl/ctl_handover.h"

#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "app/ctl/ctl_session.h"

namespace rodent {
namespace {

// The first word of a hand-over: a window that knows another layout refuses it.
constexpr const char* kTag = "rodentctl-1";

}  // namespace

std::string CtlMiceMode(bool emulate, const std::string& scenario) {
  if (!emulate) return "real";
  if (scenario.empty()) return "emulate:";
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(scenario, ec);
  return "emulate:" + (ec ? scenario : full.lexically_normal().string());
}

bool CtlHandOver(const std::string& folder, const std::string& product, const CtlArgs& args,
                 InstanceAnswer& answer) {
  if (args.trace || folder.empty() || !FindCtlCommand(args.command)) return false;
  std::error_code ec;
  const std::string cwd = std::filesystem::current_path(ec).string();
  if (ec) return false;
  std::vector<std::string> words{kTag, CtlMiceMode(args.emulate, args.scenario), cwd, args.json ? "json" : "",
                                 args.command};
  words.insert(words.end(), args.args.begin(), args.args.end());
  return SingleInstance::SendCommand(folder, product, words, &answer);
}

std::optional<InstanceAnswer> CtlRunHandedOver(CtlWindow& window, const std::vector<std::string>& words) {
  if (words.size() < 5 || words[0] != kTag || words[1] != window.mode) return std::nullopt;
  const std::string& command = words[4];
  if (!FindCtlCommand(command)) return std::nullopt;
  std::ostringstream out, err;
  CtlHost host{window.worker, window.db};
  CtlContext ctx{window.dm, window.config, window.backend, window.mode != "real", window.rule_path, out, err,
                 nullptr};
  ctx.json = words[3] == "json";
  ctx.host = &host;
  ctx.cwd = words[2];
  InstanceAnswer answer;
  answer.status = RunCtlCommand(ctx, command, {words.begin() + 5, words.end()});
  answer.out = out.str();
  answer.err = err.str();
  return answer;
}

}  // namespace rodent
