// The kit's command line, taken apart. Texts are UTF-8 as the command line gives them.
#pragma once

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
  std::string List;    // the update list to append to
  std::string Server;  // the folder the server publishes as the update address
  std::string Under;   // the folder below it, "" for the top
  std::string Base;    // the update address, to check address lengths; "" when not given
  std::optional<std::int32_t> Version;
  std::vector<std::string> Files;
  std::string Key;           // the private key to sign the list with; "" for none
  bool PublishList = false;  // keep the list line first and publish the list on the server
  std::string ListPath;      // where on the server the list is published
};

struct KeygenOptions {
  std::string Key;  // the private key file to create
};

struct SignOptions {
  std::string List;
  std::string Key;
};

struct CheckOptions {
  std::string List;     // the update list
  std::string Base;     // the update address to check against; "" for the built-in one
  std::string Game;     // a game folder to check local names against; "" when not given
  std::string ListKey;  // the list key to check signatures with; "" for the built-in one
  std::string Server;   // the server's copy of the update folder, to find unlisted files
  bool Json = false;
  bool Quick = false;  // status, length and headers only
};

struct LogOptions {
  std::vector<std::string> Files;  // run logs of the updater
  bool Json = false;
};

struct Command {
  enum class Kind { Help, Version, Add, Check, Keygen, Sign, Log } What = Kind::Help;
  AddOptions Add;
  CheckOptions Check;
  KeygenOptions Keygen;
  SignOptions Sign;
  LogOptions Log;
};

// Throws UsageError.
Command ParseCommandLine(const std::vector<std::string>& arguments);

// The help text: every command and option.
extern const char kUsage[];

}  // namespace kit
