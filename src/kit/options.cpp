#include "kit/options.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <set>

#include "app/list_signature.h"
#include "kit/list_publish.h"
#include "util/text.h"

namespace kit {
namespace {

// "--name value" or "--name=value" for the options of `allowed`, "--json" alone, the options of
// `flags` alone, and the rest as operands; "--" ends the options.
struct Parsed {
  std::map<std::string, std::string> values;
  bool json = false;
  std::set<std::string> flags;
  std::vector<std::string> operands;
};

Parsed ParseOptions(const std::vector<std::string>& arguments, std::size_t from,
                    const std::vector<std::string>& allowed, bool allowJson,
                    const std::vector<std::string>& flags = {}) {
  Parsed parsed;
  bool optionsEnded = false;
  for (std::size_t i = from; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (optionsEnded || argument.size() < 2 || argument.compare(0, 2, "--") != 0) {
      parsed.operands.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (allowJson && argument == "--json") {
      parsed.json = true;
      continue;
    }
    if (std::find(flags.begin(), flags.end(), argument.substr(2)) != flags.end()) {
      parsed.flags.insert(argument.substr(2));
      continue;
    }
    const std::size_t equals = argument.find('=');
    const std::string name = argument.substr(2, equals == std::string::npos ? equals : equals - 2);
    bool known = false;
    for (const std::string& option : allowed) known = known || option == name;
    if (!known) throw UsageError("unknown option " + argument);
    if (parsed.values.count(name) != 0) throw UsageError("--" + name + " given twice");
    if (equals != std::string::npos) {
      parsed.values[name] = argument.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
      parsed.values[name] = arguments[++i];
    } else {
      throw UsageError("--" + name + " needs a value");
    }
  }
  return parsed;
}

std::string Required(const Parsed& parsed, const std::string& name) {
  const auto found = parsed.values.find(name);
  if (found == parsed.values.end() || found->second.empty())
    throw UsageError("--" + name + " is required");
  return found->second;
}

std::string Optional(const Parsed& parsed, const std::string& name) {
  const auto found = parsed.values.find(name);
  return found == parsed.values.end() ? std::string() : found->second;
}

// The updater's address is a folder: an absolute http:// (or https://) address ending in "/".
void CheckBase(const std::string& base) {
  const bool scheme = base.rfind("http://", 0) == 0 || base.rfind("https://", 0) == 0;
  if (!scheme || base.back() != '/' || base.size() <= 8)
    throw UsageError("--base must be an absolute http:// or https:// address ending in /, got " +
                     base);
}

}  // namespace

Command ParseCommandLine(const std::vector<std::string>& arguments) {
  Command command;
  if (arguments.empty()) throw UsageError("no command given");
  const std::string& first = arguments[0];
  if (first == "--help" || first == "-h" || first == "help") {
    command.What = Command::Kind::Help;
  } else if (first == "--version") {
    command.What = Command::Kind::Version;
  } else if (first == "add") {
    command.What = Command::Kind::Add;
    const Parsed parsed = ParseOptions(
        arguments, 1, {"list", "server", "under", "version", "base", "key", "list-path"}, false,
        {"publish-list"});
    command.Add.Key = Optional(parsed, "key");
    command.Add.PublishList = parsed.flags.count("publish-list") != 0;
    command.Add.ListPath = Optional(parsed, "list-path");
    if (!command.Add.ListPath.empty() && !command.Add.PublishList)
      throw UsageError("--list-path goes with --publish-list");
    if (command.Add.ListPath.empty()) command.Add.ListPath = kDefaultListPath;
    command.Add.List = Required(parsed, "list");
    command.Add.Server = Required(parsed, "server");
    command.Add.Under = Optional(parsed, "under");
    command.Add.Base = Optional(parsed, "base");
    if (!command.Add.Base.empty()) CheckBase(command.Add.Base);
    if (parsed.values.count("version") != 0) {
      const std::string& version = parsed.values.at("version");
      // The updater reads decimal and hexadecimal forms; the kit writes plain decimal only,
      // within 32 bits.
      if (std::to_string(util::StrToIntOr(version, 0)) != version)
        throw UsageError("--version must be a whole number, got " + version);
      command.Add.Version = util::StrToIntOr(version, 0);
    }
    command.Add.Files = parsed.operands;
    if (command.Add.Files.empty()) throw UsageError("add needs at least one FILE");
  } else if (first == "check") {
    command.What = Command::Kind::Check;
    const Parsed parsed = ParseOptions(arguments, 1, {"list", "base", "game", "list-key"}, true);
    command.Check.ListKey = Optional(parsed, "list-key");
    if (!command.Check.ListKey.empty() && !app::ListKeyFromHex(command.Check.ListKey))
      throw UsageError("--list-key must be 64 hexadecimal digits, got " + command.Check.ListKey);
    command.Check.Game = Optional(parsed, "game");
    command.Check.List = Optional(parsed, "list");
    if (command.Check.List.empty() && command.Check.Game.empty())
      throw UsageError("check needs --list, or --game with the list in its Didazuz folder");
    command.Check.Base = Required(parsed, "base");
    CheckBase(command.Check.Base);
    command.Check.Json = parsed.json;
    if (!parsed.operands.empty()) throw UsageError("check takes no operand: " + parsed.operands[0]);
  } else if (first == "keygen") {
    command.What = Command::Kind::Keygen;
    const Parsed parsed = ParseOptions(arguments, 1, {"key"}, false);
    command.Keygen.Key = Required(parsed, "key");
    if (!parsed.operands.empty())
      throw UsageError("keygen takes no operand: " + parsed.operands[0]);
  } else if (first == "sign") {
    command.What = Command::Kind::Sign;
    const Parsed parsed = ParseOptions(arguments, 1, {"list", "key"}, false);
    command.Sign.List = Required(parsed, "list");
    command.Sign.Key = Required(parsed, "key");
    if (!parsed.operands.empty()) throw UsageError("sign takes no operand: " + parsed.operands[0]);
  } else {
    throw UsageError("unknown command " + first);
  }
  return command;
}

}  // namespace kit
