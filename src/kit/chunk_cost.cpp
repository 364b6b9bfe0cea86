/*
 * Works out what a player would download through the chunked copy, by fetching the real index and
 * planning against the files the player holds. The copy itself is not requested; its share comes
 * from the plan. Each early return leaves `planned` false and puts the reason in `why`.
 */
#include "kit/chunk_cost.h"

#include <fstream>
#include <system_error>

#include "app/verified_record.h"
#include "chunks/chunked_fetch.h"
#include "kit/fetch_probe.h"
#include "os/sibling_names.h"

namespace kit {

namespace fs = std::filesystem;

ChunkedCost ChunkedCostFor(net::TIdHTTP& client, ProgressBar& progress, const fs::path& scratch,
                           std::string_view base, const util::Sha256Digest& digest,
                           const std::optional<fs::path>& localFile) {
  ChunkedCost cost;
  const fs::path received = scratch / "chunked-cost.idx";
  const FetchOutcome fetch =
      Fetch(client, std::string(base) + chunks::IndexPath(digest), received, progress);
  std::error_code error;
  const std::uintmax_t size = fs::file_size(received, error);
  std::string bytes;
  // `error` has to be tested as well, since a failed file_size returns the largest value of its
  // type, not a usable size.
  if (fetch.received && fetch.status == 200 && !error && size <= chunks::kIndexFetchLimit) {
    bytes.resize(static_cast<std::size_t>(size));
    std::ifstream in(received, std::ios::binary);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  fs::remove(received, error);
  // Set before the failure returns, so the index's traffic is reported even when no plan comes
  // about.
  cost.indexBytes = fetch.bytes > 0 ? static_cast<std::uint64_t>(fetch.bytes) : 0;
  if (!fetch.received || fetch.status != 200) {
    cost.why = fetch.received ? "the index answers " + std::to_string(fetch.status)
                              : "the index: " + fetch.failure;
    return cost;
  }
  const chunks::IndexReading reading = chunks::ReadChunkIndex(bytes, digest);
  if (!reading.index) {
    cost.why = "the index: " + std::string(chunks::IndexFaultText(reading.fault));
    return cost;
  }
  fs::path old;
  fs::path part;
  if (localFile) {
    old = *localFile;
    part = os::PartName(*localFile, PartTag(digest));
  }
  // Without a local file both paths are empty.
  const std::optional<chunks::ChunkPlan> plan = chunks::PlanForHeldFiles(*reading.index, old, part);
  if (!plan) {
    cost.why = "the player's files could not be read";
    return cost;
  }
  cost.planned = true;
  // An index of 5,000 bytes and three ranges totalling 60,000 give 65,000 bytes in 4 requests.
  cost.bytes = cost.indexBytes + plan->fetchedBytes;
  cost.reused = plan->reusedBytes;
  cost.requests = 1 + plan->ranges.size();
  return cost;
}

}  // namespace kit
