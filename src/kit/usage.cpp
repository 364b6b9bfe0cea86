#include "kit/usage.h"

namespace kit {

const char kUsage[] = R"(updater-kit: prepares and checks an update set for the game updater.

updater-kit add --list LIST --server DIR [--under PATH] [--version N] [--base URL]
                [--key KEY] [--publish-list [--list-path P]] FILE...
  Copies each FILE into DIR/PATH/ (DIR is the folder your server publishes as the updater's
  address) and appends one line per file to the update list LIST:
      version,PATH/name,name,sha256:<hex>
  in GBK with CR LF line ends, creating LIST if it does not exist. The version is N, or one
  more than the highest version already in LIST. Players get each file as "name" in the game
  folder; a name ending in "rar" is unpacked there and deleted.
  Refuses, writing nothing, a name the updater cannot carry: a comma, a letter GBK cannot
  write, a local name longer than 250 bytes, or (with --base, the updater's address) an
  address longer than 250 bytes. Warns about names the updater treats unexpectedly: one
  ending in "RAR" (any other case than "rar") is not unpacked, one ending in "rar" without a
  dot is.
  --key KEY signs the list afterwards (see sign). --publish-list keeps the list line, the
  line whose local name is the updater's own list (Didazuz/UpFileList.txt), as the list's
  first line, adding it when missing with the path P (list/UpFileList.txt unless
  --list-path), and writes the list into DIR/P: players' updaters then fetch the new list,
  and go on with it in the same run.

updater-kit keygen --key KEY
  Makes a signing key: writes the private key to KEY (PEM, on Linux readable by you only; an
  existing KEY is never overwritten) and prints the public key, 64 hex digits, as
  UPDATE_LIST_KEY and scripts/release --list-key take it. Updaters built with it take a
  list that a list line brings only when KEY signed it. Keep KEY safe and off the server:
  without it no new list reaches those players.

updater-kit sign --list LIST --key KEY
  Replaces the list's signature line (its last line, ";sig:ed25519:" and 128 hex digits)
  or appends one, signing every byte before it.

updater-kit check --list LIST --base URL [--game DIR] [--list-key HEX] [--json]
  Reads LIST exactly as the updater built with the address URL does and prints one line per
  list line: OK, WARN or FAIL, the local name, and what the updater will do: skip the line
  (and why), or request the address (status, length, time, redirect), compare the SHA-256
  the line names, and test archives through the unrar library (damaged, encrypted, volumes
  missing, names that leave the folder). It warns about lists saved as UTF-8 or with a
  byte-order mark, duplicate local names, versions that go down, and local names that are
  absolute or hold "..". With --game, LIST defaults to DIR/Didazuz/UpFileList.txt, local
  names are checked against that game folder's folders, and each line says whether a player
  with that folder would fetch it and the bytes it would move (the total ends the report).
  --json prints the report as JSON.
  The list's signature is checked against --list-key, or the key the kit was built with; a
  missing or bad one fails. For the list line, the server's list is fetched and checked as
  players' updaters check it (signature, an entry line, no lower highest version), and the
  version step from LIST to it is shown.
  Exit status: 0 when nothing failed, 1 when something did, 2 for a wrong command line.

updater-kit --help      this text
updater-kit --version   the kit's version
)";

}  // namespace kit
