// The walk of an archive's block chain over any bytes: it must end, read nothing outside the
// input, and its verdicts must hold together. A chain it finds whole ends exactly at the end
// of the input: one byte less or one byte more is no whole archive.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "unrar/archive_chain.h"

namespace {

using unrar::ArchiveChain;
using Outcome = ArchiveChain::Outcome;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const ArchiveChain chain = unrar::WalkArchiveChain(bytes);
  switch (chain.Result) {
    case Outcome::Complete:
      FUZZ_CHECK(chain.Format == 4 || chain.Format == 5);
      FUZZ_CHECK(chain.Blocks >= 1);
      FUZZ_CHECK(unrar::WalkArchiveChain(bytes.substr(0, size - 1)).Result != Outcome::Complete);
      FUZZ_CHECK(unrar::WalkArchiveChain(std::string(bytes) + '\0').Result == Outcome::Broken);
      break;
    case Outcome::MoreVolumes:
    case Outcome::HeadersEncrypted:
      FUZZ_CHECK(chain.Format == 4 || chain.Format == 5);
      FUZZ_CHECK(chain.Blocks >= 1);
      break;
    case Outcome::NotRar:
      FUZZ_CHECK(chain.Format == 0);
      break;
    case Outcome::Broken:
      FUZZ_CHECK(!chain.Fault.empty());
      FUZZ_CHECK(chain.Offset <= size);
      break;
  }
  FUZZ_CHECK(chain.Start < size || chain.Result == Outcome::NotRar);
  return 0;
}
