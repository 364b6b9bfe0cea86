// The kit's command line, taken apart. Texts are UTF-8 as the command line gives them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kit {

// A command line the kit cannot act on; what() says why.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct AddOptions {
  std::string list;        // the update list to append to
  std::string server;      // the folder the server publishes as the update address
  std::string under;       // the folder below it, "" for the top
  std::string base;        // the update address, to check address lengths; "" when not given
  std::string root;        // the game's top folder the files' local names are below; "" for none
  bool fixedPath = false;  // each file at UNDER/name itself, not below its content's tag
  std::optional<std::int32_t> version;
  std::vector<std::string> files;
  std::string key;           // the private key to sign the list with; "" for none
  bool publishList = false;  // keep the list line first and publish the list on the server
  std::string listPath;      // where on the server the list is published
};

struct RemoveOptions {
  std::string list;                // the update list to drop lines from
  std::vector<std::string> names;  // the local names whose lines go
  std::string server;              // with --publish-list: the server's update folder
  std::string key;                 // the private key to sign the list with; "" for none
  bool publishList = false;        // keep the list line first and publish the list
  std::string listPath;            // where on the server the list is published
};

struct KeygenOptions {
  std::string key;  // the private key file to create
};

struct SignOptions {
  std::string list;
  std::string key;
};

struct CheckOptions {
  std::string list;     // the update list
  std::string base;     // the update address to check against; "" for the built-in one
  std::string game;     // a game folder to check local names against; "" when not given
  std::string listKey;  // the list key to check signatures with; "" for the built-in one
  std::string server;   // the server's copy of the update folder, to find unlisted files
  bool json = false;
  bool quick = false;  // status, length and headers only
};

struct LogOptions {
  std::vector<std::string> files;  // run logs of the updater
  bool json = false;
};

struct PublishOptions {
  std::string server;       // the server's copy of the update folder
  std::string destination;  // where the server serves it from, as rclone names it
  std::string listPath;     // where in it the list is published
  std::string rclone = "rclone";
  bool dryRun = false;
};

struct PruneOptions {
  std::string server;       // the server's copy of the update folder
  std::size_t keep = 0;     // how many of the lists last published from it to keep
  std::string listPath;     // where in it the list is published
  std::string destination;  // where the server serves it from, as rclone names it; "" for none
  std::string rclone = "rclone";
  bool yes = false;  // remove; without it, only list what would go
};

struct Command {
  enum class Kind {
    Help,
    Version,
    Add,
    Remove,
    Check,
    Keygen,
    Sign,
    Log,
    Publish,
    Prune
  } what = Kind::Help;
  AddOptions add;
  RemoveOptions remove;
  CheckOptions check;
  KeygenOptions keygen;
  SignOptions sign;
  LogOptions log;
  PublishOptions publish;
  PruneOptions prune;
};

// Throws UsageError.
Command ParseCommandLine(const std::vector<std::string>& arguments);

// The help text: every command and option.
extern const char kUsage[];

}  // namespace kit
