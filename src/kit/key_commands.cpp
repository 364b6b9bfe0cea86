#include "kit/key_commands.h"

#include <filesystem>

#include "kit/console.h"
#include "kit/list_file.h"
#include "kit/list_key.h"
#include "kit/name_rules.h"

namespace kit {

int RunKeygen(const KeygenOptions& options) {
  const SigningKey key = SigningKey::Generate(PathFromUtf8(options.key));
  // The key alone on standard output, for scripts; what to do with it on standard error.
  WriteOut(key.PublicKeyHex() + "\n");
  // On POSIX the file is made readable by its owner only; elsewhere it has its folder's rights.
  WriteErr("updater-kit keygen: private key written to " + options.key +
           ". Keep it readable by you only, off the update server, and a copy in a safe "
           "place: players' updaters built with this key take only lists it signs.\n"
           "updater-kit keygen: build the updater with it: scripts/release --list-key " +
           key.PublicKeyHex() + " (or cmake -DUPDATE_LIST_KEY=" + key.PublicKeyHex() + ")\n");
  return 0;
}

int RunSign(const SignOptions& options) {
  const SigningKey key = SigningKey::Read(PathFromUtf8(options.key));
  const std::filesystem::path list = PathFromUtf8(options.list);
  const std::string text = SignedList(ReadListFile(list), key);
  WriteFileInPlace(list, text);
  WriteOut("signed: " + options.list + " (" + std::to_string(text.size()) + " bytes) with key " +
           key.PublicKeyHex() + "\n");
  return 0;
}

}  // namespace kit
