#include "kit/key_commands.h"

#include <filesystem>
#include <string>
#include <vector>

#include "app/update_settings.h"
#include "kit/console.h"
#include "kit/list_commit.h"
#include "kit/list_file.h"
#include "kit/list_gate.h"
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
  const ListWriteLock lock(list);
  FinishInterruptedCommit(list, std::nullopt);
  const std::string text = SignedList(ReadListFile(list), key);
  // Players keep a signed list until the next one: one they would read otherwise than its
  // author meant is not signed.
  const std::vector<std::string> reasons = ReasonsNotToSign(text, UpdateBaseUrl);
  if (!reasons.empty()) {
    for (const std::string& reason : reasons)
      WriteErr("updater-kit sign: refused: " + reason + "\n");
    WriteErr("updater-kit sign: the list was not signed, nothing was written\n");
    return 1;
  }
  CommitList(list, text, std::nullopt);
  WriteOut("signed: " + options.list + " (" + std::to_string(text.size()) + " bytes) with key " +
           key.PublicKeyHex() + "\n");
  return 0;
}

}  // namespace kit
