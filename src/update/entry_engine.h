// The entry engine: fetches one entry of the list into its local file, continuing a part a
// broken run kept, replacing the old file only by a complete, checked new one, and unpacking an
// archive whole into the updater's folder; it keeps the record of verified files and returns
// one report of what became of the entry. It knows nothing of the window: the transport, the
// clock and the record come in, and its progress goes out to an EntryObserver.
//
// The ways an entry goes (entry_decision.h) are decided first; each way is one member here:
// FetchResuming (a line with a digest), FetchWhole (a line without one, and the list line), and
// Unpack. Where a file is put in place is PlaceReceived, the one step after which it is the
// player's file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/run_log.h"
#include "os/durable_batch.h"
#include "os/files.h"
#include "os/replacement.h"
#include "update/entry_decision.h"
#include "update/entry_observer.h"
#include "update/record_keeper.h"
#include "update/tick_clock.h"
#include "update/transport.h"
#include "util/auto_reset.h"
#include "util/sha256_text.h"

class TUnRarArchive;

namespace update {

// A body that is also kept to be read (the list line's): it takes the old file's place only
// when `accept` takes it.
struct KeptBody {
  std::function<bool(std::string_view body)> accept;
  // The body was taken and is about to be put in place from `receive`; then, when it could not
  // be, `notPlaced`.
  std::function<void(const std::filesystem::path& receive)> placing;
  std::function<void()> notPlaced;
};

class EntryEngine {
 public:
  EntryEngine(Transport& transport, TickClock& clock, EntryObserver& observer, RecordKeeper& record)
      : transport_(&transport), clock_(clock), observer_(observer), record_(record) {}
  EntryEngine(const EntryEngine&) = delete;
  EntryEngine& operator=(const EntryEngine&) = delete;

  // Runs `fetch` as the work of one entry, `localName`: the report starts anew and ends with
  // the outcome and the time it took. What raises is the local file (it could not be created or
  // replaced): the report names it, and the exception goes on.
  bool Run(const std::string& localName, const std::function<bool()>& fetch);

  // Called when a file that waited in the batch is in place (`failure` empty), or could not be
  // put there (`failure` says why).
  using Placed = std::function<void(const std::string& failure)>;
  // Complete, checked files of plain lines go to `batch`, to be put in place with others
  // (durable_batch.h), when FetchEntry is given a `placed`; without a batch each is put in place
  // at once. An archive, and the list's own file, are always put in place at once: what follows
  // (the unpack, the new list) needs them there.
  void UseBatch(os::DurableBatch* batch) { batch_ = batch; }

  // An entry of the list, inside Run: decided, fetched, put in place and, for an archive,
  // unpacked by `extractor` into the updater's folder and deleted. True when the transfer
  // succeeded, the body is the one the line's digest names when it has one, and for an archive
  // every entry of it was put in place. Raises when the local file cannot be created. `later`
  // gives the archive lines after this one (nothing outside a run). With `placed` and a batch, a
  // true result may leave the file waiting in the batch (Waiting): whether the entry is done
  // then comes to `placed` when the batch is finished.
  bool FetchEntry(const EntryLine& line, os::NameLookup local, const LaterArchives& later,
                  TUnRarArchive& extractor, Placed placed = nullptr);
  // Whether the entry last run left its file waiting in the batch.
  bool Waiting() const { return waiting_; }

  // A file fetched whole into a new file beside the old one, which takes its place only when
  // complete (and, with `kept`, taken). `request` says what the request asks beyond the address;
  // whether it is checked follows from the digest and `kept`.
  bool FetchWhole(const std::string& url, const os::NameLookup& local,
                  const std::optional<util::Sha256Digest>& sha256, Request request,
                  const KeptBody* kept = nullptr);

  // What became of the entry being fetched, or of the last one.
  app::EntryReport& Report() { return report_; }
  const app::EntryReport& Report() const { return report_; }

  Transport& CurrentTransport() { return *transport_; }
  // `transport` in place of the engine's own while the result lives.
  util::AutoReset<Transport*> UseTransport(Transport& transport) {
    return util::AutoReset<Transport*>(transport_, &transport);
  }

 private:
  class ProgramFolder;

  // A line with a digest: received into a kept part, which a later attempt continues.
  bool FetchResuming(const EntryLine& line, const os::NameLookup& local);
  // The chunked way of a line whose content has a copy (chunked_way.cpp): the new file written
  // into `part`, from what the player holds and the frames of the copy it lacks.
  enum class ChunksEnd {
    Assembled,  // the part holds the new file, checked and closed
    Fallback,   // the plain file is fetched instead (the report says why); the part holds
                // nothing or the start of the new file
    Failed,     // the part could not be written (a full disk): the line fails
    Unreached,  // no server answered at all: the plain file would meet the same, the line fails
    Stopped,    // the window was closed
  };
  ChunksEnd FetchByChunks(const EntryLine& line, os::KeptPartReplacement& part);
  // The one step that makes a received, checked file the player's: a file in use is set aside
  // for the new one; one that can be neither replaced nor set aside fails this line only, with
  // the reason (and, where the system says, who holds it). False then.
  // A complete file of `bytes` goes to the batch instead (`batched`), `placed` following there.
  // `placed` follows the move: what the record says of the file once it is the player's.
  template <class Replacement>
  bool PlaceReceived(const std::shared_ptr<Replacement>& replacement, std::uint64_t bytes,
                     bool batched, const std::function<void()>& placed);
  // Whether a complete file of the entry goes to the batch.
  bool Batched(bool archive, const KeptBody* kept) const {
    return batch_ && placed_ && !archive && !kept;
  }
  bool Unpack(const std::string& localName, const std::optional<util::Sha256Digest>& sha256,
              TUnRarArchive& extractor);

  Transport* transport_;
  TickClock& clock_;
  EntryObserver& observer_;
  RecordKeeper& record_;
  app::EntryReport report_;
  std::uint32_t lastPaint_ = 0;
  os::DurableBatch* batch_ = nullptr;
  Placed placed_;  // the running entry's, while FetchEntry runs
  bool waiting_ = false;
};

}  // namespace update
