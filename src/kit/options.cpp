#include "kit/options.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <set>

#include "kit/list_publish.h"
#include "list/list_signature.h"
#include "util/text.h"

namespace kit {
namespace {

// "--name value" or "--name=value" for the options of `allowed`, the switches of `flags` alone,
// and the rest as operands; "--" ends the options.
struct Parsed {
  std::map<std::string, std::string> values;
  std::set<std::string> flags;
  std::vector<std::string> operands;
};

Parsed ParseOptions(const std::vector<std::string>& arguments, std::size_t from,
                    const std::vector<std::string>& allowed,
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

const char kUsage[] = R"(updater-kit: prepares and checks an update set for the game updater.

updater-kit add --list LIST --server DIR [--under PATH] [--root TOP] [--version N]
                [--base URL] [--fixed-path] [--key KEY] [--publish-list [--list-path P]]
                FILE...
  Copies each FILE into DIR/PATH/TAG/ (DIR is the folder your server publishes as the
  updater's address; it is created when missing; TAG is the first 16 hex digits of the file's
  SHA-256, so the bytes at a path never change and edges may cache them forever) and adds one
  line per file to the update list LIST:
      version,PATH/TAG/name,name,sha256:<hex>
  in GBK with CR LF line ends, creating LIST if it does not exist. A line that LIST already
  has for the same local name is replaced: one line per local name, so players fetch a
  changed file once. The files of earlier lists stay in DIR for players still running them.
  The version is N, or one more than the highest version already in LIST. Players get each
  file as "name" in the game folder; a name ending in "rar" is unpacked there and deleted.
  The files of one add are one batch, one version: a player's Didazuz/ver.dat says that
  version only once every line of it (and of every lower version) has arrived, so one failed
  file holds it at the version below.
  --root TOP names each FILE by its path below TOP, the game's top folder ("data/a.pak" for
  TOP/data/a.pak); the folders must exist in players' game folders (check --game tells).
  --fixed-path puts each file at DIR/PATH/name itself, as earlier releases did: edges must
  then revalidate it, and players running an earlier list fail its line until they take the
  new one.
  Refuses, writing nothing, what players could not take: a comma, a letter GBK cannot write,
  a name Windows cannot create (a device name such as con, aux.dat or COM1.log, one of
  <>:"|?*, a control character, a trailing dot or space), a local name longer than 250
  bytes, an address (URL, or the updater's built-in one, and the path) longer than 250
  bytes, an archive that is damaged, encrypted, split into volumes or has names that leave
  the folder, and other bytes where a path of DIR already holds a file. Warns about names
  the updater treats unexpectedly: one ending in "RAR" (any other case than "rar") is not
  unpacked, one ending in "rar" without a dot is.
  --key KEY signs the list afterwards (see sign). --publish-list keeps the list line, the
  line whose local name is the updater's own list (Didazuz/UpFileList.txt), as the list's
  first line, adding it when missing with the path P (list/UpFileList.txt unless
  --list-path), and writes the list into DIR/P: players' updaters then fetch the new list,
  and go on with it in the same run. With --key or --publish-list the whole new list must
  first pass check's checks of the list alone (see sign), and the list and its server copy
  are written as one step, after the files: a kill leaves the old ones or the new ones (the
  next add finishes a step a kill cut short).

updater-kit remove --list LIST [--key KEY] [--publish-list --server DIR [--list-path P]] NAME...
  Drops every line of LIST whose local name is NAME (as the line has it, "data/a.pak" for a
  file in a folder) and adds the line ";retired:NAME", which the signature covers and older
  updaters read as a comment. A player's updater then sets such a file aside (renamed to
  NAME.updater-retired~) when it placed the file itself and the file is unchanged since (for
  an archive line, every file it unpacked); a file the player made or changed, or one the
  updater has no record of, stays. Every other
  byte of LIST stays as it was. Refuses, writing nothing, a NAME no line fetches and the list
  line. --key, --publish-list and --list-path as for add.

updater-kit keygen --key KEY
  Makes a signing key: writes the private key to KEY (PEM, on Linux readable by you only; an
  existing KEY is never overwritten) and prints the public key, 64 hex digits, as
  UPDATE_LIST_KEY and scripts/release --list-key take it. Updaters built with it take a
  list that a list line brings only when KEY signed it. Keep KEY safe and off the server:
  without it no new list reaches those players.

updater-kit sign --list LIST --key KEY
  Replaces the list's signature line (its last line, ";sig:ed25519:" and 128 hex digits)
  or appends one, signing every byte before it. Refuses, signing nothing, a list that check
  fails without a request: saved as UTF-8 or with a byte-order mark, bytes that are not GBK,
  a path ending in "/" (the list line's too), two lines for one local name with different
  digests, a name Windows cannot create, a cut address or name, or a sha256 field the
  updater cannot read.

updater-kit check [--list LIST] [--base URL] [--game DIR] [--server DIR] [--list-key HEX]
                  [--quick] [--json]
  Reads LIST exactly as the updater does and prints one line per list line: OK, WARN or
  FAIL, the local name, and what the updater will do: skip the line (and why), or request
  the address (status, length, time, redirect, headers), compare the SHA-256 the line names,
  and test archives through the unrar library (damaged, encrypted, volumes missing, names
  that leave the folder, entries packed one folder too high). It fails lists saved as UTF-8
  or with a byte-order mark, paths that end in "/", two lines for one local name with
  different digests (players would fetch both at every start), local names Windows cannot
  create, and responses the updater would save as something else than the file (a
  Content-Encoding, an HTML page for a file that is not HTML); it warns about other repeated
  local names, versions that go down, and local names that are absolute or hold "..". URL
  is the updater's built-in address unless given (the report then says so on its first
  line). With --game, LIST defaults to DIR/Didazuz/UpFileList.txt,
  local names and archives are checked against that game folder (a name that is a folder
  there, or needs a folder where there is a file, fails), and each line says whether a player
  with that folder would fetch it and the bytes it would move (the total ends the report;
  with --quick it counts the declared lengths). --server DIR (the
  server's copy of the update folder) also lists its files that no line names. --quick
  reads status, length and headers only. --json prints the report as JSON.
  The list's signature is checked against --list-key, or the key the kit was built with; a
  missing or bad one fails. For the list line, the server's list is fetched and checked as
  players' updaters check it (signature, an entry line, no lower highest version), the
  version step from LIST to it is shown, and whether, unchanged, it costs players a 304 (a
  warning when the server gives it neither a strong ETag nor a Last-Modified); then it is
  reviewed as LIST is (encoding, byte-order mark, its lines), it must have a list line, and at
  LIST's own highest version it must not differ from LIST.
  Exit status: 0 when nothing failed, 1 when something did, 2 for a wrong command line.

updater-kit log [--json] FILE...
  Sums up run logs of the updater (Didazuz/update.log, update.log.1, from any number of
  players): runs, entries done and failed, failures by reason and by local name, bytes
  moved; then, for each player (the files of one folder are one player's), the last run, the
  version it wrote and each line that failed in it, since when it has failed at every run.
  --json prints the summary as JSON.

updater-kit publish --server DIR --to DEST [--list-path P] [--rclone PROGRAM] [--dry-run]
  Sends DIR, the server's copy of the update folder, to DEST, where your server serves it
  from, through rclone: DEST is anything rclone names (a folder, remote:path of a remote in
  your rclone configuration, SFTP, WebDAV, S3...). First it checks the list DIR/P (P is
  list/UpFileList.txt unless --list-path): players must not refuse it (encoding, signature,
  an entry line) and every file it names must be in DIR with the digest it names; and the list
  DEST serves now must not be of a higher version. Then it sends the content (every file of
  DIR but the list; only what is new or changed moves, and nothing at DEST is ever removed),
  checks that DEST holds every file the list names, and sends the list last, under a name of
  its own first and then moved into place, so that no player is given a list whose files are
  not all there. Without a list at P only the content is sent. --dry-run shows what would be
  sent and sends nothing. PROGRAM is the rclone to run (rclone from PATH unless given).

updater-kit prune --server DIR --keep N [--list-path P] [--to DEST [--rclone PROGRAM]] [--yes]
  Removes from DIR, the server's copy, every file that none of the N lists last published
  from it (by publish, which keeps them in DIR/.published) names, nor the copy's own list
  DIR/P: players in the middle of a run with one of those lists still find its files. With
  --to it removes the same files from DEST too, and keeps what the list DEST serves names.
  Without --yes it only lists what it would remove.

updater-kit --help      this text (also: any command with --help)
updater-kit --version   the kit's version
)";

Command ParseCommandLine(const std::vector<std::string>& arguments) {
  Command command;
  if (arguments.empty()) throw UsageError("no command given");
  const std::string& first = arguments[0];
  // "--help" anywhere before the operands' "--" asks for the help, whatever else is given.
  const auto helpAt = std::find_if(arguments.begin(), arguments.end(), [](const std::string& a) {
    return a == "--help" || a == "-h" || a == "--";
  });
  if (first == "help" || (helpAt != arguments.end() && *helpAt != "--")) {
    command.what = Command::Kind::Help;
  } else if (first == "--version") {
    command.what = Command::Kind::Version;
  } else if (first == "add") {
    command.what = Command::Kind::Add;
    const Parsed parsed = ParseOptions(
        arguments, 1, {"list", "server", "under", "version", "base", "key", "list-path", "root"},
        {"publish-list", "fixed-path"});
    command.add.key = Optional(parsed, "key");
    command.add.publishList = parsed.flags.count("publish-list") != 0;
    command.add.listPath = Optional(parsed, "list-path");
    if (!command.add.listPath.empty() && !command.add.publishList)
      throw UsageError("--list-path goes with --publish-list");
    if (command.add.listPath.empty()) command.add.listPath = kDefaultListPath;
    command.add.list = Required(parsed, "list");
    command.add.server = Required(parsed, "server");
    command.add.under = Optional(parsed, "under");
    command.add.base = Optional(parsed, "base");
    if (!command.add.base.empty()) CheckBase(command.add.base);
    command.add.root = Optional(parsed, "root");
    if (parsed.values.count("root") != 0 && command.add.root.empty())
      throw UsageError("--root needs a folder");
    command.add.fixedPath = parsed.flags.count("fixed-path") != 0;
    if (parsed.values.count("version") != 0) {
      const std::string& version = parsed.values.at("version");
      // The updater reads decimal and hexadecimal forms; the kit writes plain decimal only,
      // within 32 bits.
      if (std::to_string(util::StrToIntOr(version, 0)) != version)
        throw UsageError("--version must be a whole number, got " + version);
      command.add.version = util::StrToIntOr(version, 0);
    }
    command.add.files = parsed.operands;
    if (command.add.files.empty()) throw UsageError("add needs at least one FILE");
  } else if (first == "remove") {
    command.what = Command::Kind::Remove;
    const Parsed parsed =
        ParseOptions(arguments, 1, {"list", "server", "key", "list-path"}, {"publish-list"});
    command.remove.list = Required(parsed, "list");
    command.remove.key = Optional(parsed, "key");
    command.remove.publishList = parsed.flags.count("publish-list") != 0;
    command.remove.listPath = Optional(parsed, "list-path");
    if (!command.remove.listPath.empty() && !command.remove.publishList)
      throw UsageError("--list-path goes with --publish-list");
    if (command.remove.listPath.empty()) command.remove.listPath = kDefaultListPath;
    command.remove.server = Optional(parsed, "server");
    if (command.remove.publishList && command.remove.server.empty())
      throw UsageError("--publish-list needs --server, the folder the list is published in");
    command.remove.names = parsed.operands;
    if (command.remove.names.empty()) throw UsageError("remove needs at least one NAME");
  } else if (first == "check") {
    command.what = Command::Kind::Check;
    const Parsed parsed = ParseOptions(arguments, 1, {"list", "base", "game", "server", "list-key"},
                                       {"json", "quick"});
    command.check.listKey = Optional(parsed, "list-key");
    if (!command.check.listKey.empty() && !list::ListKeyFromHex(command.check.listKey))
      throw UsageError("--list-key must be 64 hexadecimal digits, got " + command.check.listKey);
    command.check.game = Optional(parsed, "game");
    command.check.list = Optional(parsed, "list");
    if (command.check.list.empty() && command.check.game.empty())
      throw UsageError("check needs --list, or --game with the list in its Didazuz folder");
    command.check.base = Optional(parsed, "base");
    if (!command.check.base.empty()) CheckBase(command.check.base);
    command.check.server = Optional(parsed, "server");
    command.check.json = parsed.flags.count("json") != 0;
    command.check.quick = parsed.flags.count("quick") != 0;
    if (!parsed.operands.empty()) throw UsageError("check takes no operand: " + parsed.operands[0]);
  } else if (first == "keygen") {
    command.what = Command::Kind::Keygen;
    const Parsed parsed = ParseOptions(arguments, 1, {"key"});
    command.keygen.key = Required(parsed, "key");
    if (!parsed.operands.empty())
      throw UsageError("keygen takes no operand: " + parsed.operands[0]);
  } else if (first == "sign") {
    command.what = Command::Kind::Sign;
    const Parsed parsed = ParseOptions(arguments, 1, {"list", "key"});
    command.sign.list = Required(parsed, "list");
    command.sign.key = Required(parsed, "key");
    if (!parsed.operands.empty()) throw UsageError("sign takes no operand: " + parsed.operands[0]);
  } else if (first == "log") {
    command.what = Command::Kind::Log;
    const Parsed parsed = ParseOptions(arguments, 1, {}, {"json"});
    command.log.json = parsed.flags.count("json") != 0;
    command.log.files = parsed.operands;
    if (command.log.files.empty()) throw UsageError("log needs at least one FILE");
  } else if (first == "publish") {
    command.what = Command::Kind::Publish;
    const Parsed parsed =
        ParseOptions(arguments, 1, {"server", "to", "list-path", "rclone"}, {"dry-run"});
    command.publish.server = Required(parsed, "server");
    command.publish.destination = Required(parsed, "to");
    command.publish.listPath = Optional(parsed, "list-path");
    if (command.publish.listPath.empty()) command.publish.listPath = kDefaultListPath;
    if (!Optional(parsed, "rclone").empty()) command.publish.rclone = Optional(parsed, "rclone");
    command.publish.dryRun = parsed.flags.count("dry-run") != 0;
    if (!parsed.operands.empty())
      throw UsageError("publish takes no operand: " + parsed.operands[0]);
  } else if (first == "prune") {
    command.what = Command::Kind::Prune;
    const Parsed parsed =
        ParseOptions(arguments, 1, {"server", "keep", "list-path", "to", "rclone"}, {"yes"});
    command.prune.server = Required(parsed, "server");
    const std::string keep = Required(parsed, "keep");
    if (std::to_string(util::StrToIntOr(keep, 0)) != keep || util::StrToIntOr(keep, 0) < 1)
      throw UsageError("--keep must be a whole number of lists, 1 or more, got " + keep);
    command.prune.keep = static_cast<std::size_t>(util::StrToIntOr(keep, 0));
    command.prune.listPath = Optional(parsed, "list-path");
    if (command.prune.listPath.empty()) command.prune.listPath = kDefaultListPath;
    command.prune.destination = Optional(parsed, "to");
    if (!Optional(parsed, "rclone").empty()) command.prune.rclone = Optional(parsed, "rclone");
    command.prune.yes = parsed.flags.count("yes") != 0;
    if (!parsed.operands.empty()) throw UsageError("prune takes no operand: " + parsed.operands[0]);
  } else {
    throw UsageError("unknown command " + first);
  }
  return command;
}

}  // namespace kit
