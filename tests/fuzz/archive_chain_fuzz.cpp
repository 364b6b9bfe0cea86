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
  switch (chain.result) {
    case Outcome::Complete:
      FUZZ_CHECK(chain.format == 4 || chain.format == 5);
      FUZZ_CHECK(chain.blocks >= 1);
      FUZZ_CHECK(unrar::WalkArchiveChain(bytes.substr(0, size - 1)).result != Outcome::Complete);
      FUZZ_CHECK(unrar::WalkArchiveChain(std::string(bytes) + '\0').result == Outcome::Broken);
      break;
    case Outcome::MoreVolumes:
    case Outcome::HeadersEncrypted:
      FUZZ_CHECK(chain.format == 4 || chain.format == 5);
      FUZZ_CHECK(chain.blocks >= 1);
      break;
    case Outcome::NotRar:
      FUZZ_CHECK(chain.format == 0);
      break;
    case Outcome::Broken:
      FUZZ_CHECK(!chain.fault.empty());
      FUZZ_CHECK(chain.offset <= size);
      break;
  }
  FUZZ_CHECK(chain.start < size || chain.result == Outcome::NotRar);
  return 0;
}
