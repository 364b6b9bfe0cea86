// The chunked way of a line whose content has a copy: the engine's half of it, between the
// chunk library (chunks/chunked_fetch.h) and the transport, the part and the window.
#include <cstdint>
#include <string>
#include <string_view>

#include "app/mirrors.h"
#include "chunks/chunked_fetch.h"
#include "list/update_list.h"
#include "update/entry_engine.h"
#include "update/entry_failure.h"
#include "util/cleanup.h"

namespace update {
namespace {

// A body handed on to the chunk library as it arrives.
class ReceiverSink : public net::OutputStream {
 public:
  explicit ReceiverSink(const chunks::RangeReceiver& receive) : receive_(receive) {}
  void Write(const char* data, std::size_t size) override {
    receive_(std::string_view(data, size));
  }

 private:
  const chunks::RangeReceiver& receive_;
};

}  // namespace

EntryEngine::ChunksEnd EntryEngine::FetchByChunks(const EntryLine& line,
                                                  os::KeptPartReplacement& part) {
  const std::string& localName = line.localName;
  // The copies lie below the update address as the line's own file does, and go through the
  // same mirrors: checked requests, on the connection the last one kept.
  const std::string base = app::BuiltInAddresses().base;
  bool writeFailed = false;
  // The failure of a request no server answered at all (none reached, or none that set up
  // TLS): the plain file would only wait for the same again.
  std::optional<net::HttpFailure> unreached;
  std::string unreachedWhy;
  bool assembling = false;
  std::uint64_t cuttingTotal = 0;
  std::uint64_t cuttingDone = 0;
  std::uint32_t lastAnswer = clock_.Ticks();
  const util::Cleanup gaugeBack = [&] {
    if (assembling) observer_.AssemblyEnds();
  };

  chunks::ChunkedFetchIo io;
  io.oldFile = os::PlatformPath(localName);
  io.part = part.PartPath();
  io.get = [&](const std::string& path,
               std::optional<std::pair<std::uint64_t, std::uint64_t>> range,
               const chunks::RangeReceiver& receive) {
    Request request;
    request.checked = true;
    if (range) {
      request.rangeStart = range->first;
      request.rangeEnd = range->second;
    }
    ReceiverSink sink(receive);
    observer_.TransferStarted();
    try {
      transport_->Get(base + path, request, sink);
    } catch (const net::HttpError& e) {
      const bool notReached = e.Kind() == net::HttpFailure::Connection ||
                              e.Kind() == net::HttpFailure::Timeout ||
                              e.Kind() == net::HttpFailure::Tls;
      if (transport_->Status() == 0 && notReached) {
        unreached = e.Kind();
        unreachedWhy = e.what();
      }
      throw;
    }
    if (!transport_->Address().empty()) report_.address = transport_->Address();
  };
  io.keepPart = [&](std::uint64_t bytes) {
    try {
      part.File().Truncate(bytes);
    } catch (...) {
      writeFailed = true;
      throw;
    }
  };
  io.append = [&](std::string_view bytes) {
    try {
      part.File().Write(bytes.data(), bytes.size());
    } catch (...) {
      writeFailed = true;
      throw;
    }
  };
  io.progress = [&](chunks::FetchStage stage, std::uint64_t done, std::uint64_t total) {
    if (stage == chunks::FetchStage::Cutting) {
      // What the player holds is read: the gauge follows each file read.
      if (total != cuttingTotal || done < cuttingDone) {
        observer_.Stage(EntryStage::Checking);
        observer_.ReadBegins(total);
        cuttingTotal = total;
      }
      cuttingDone = done;
      observer_.ReadProgress(done);
      observer_.Answer();
      return !observer_.Closed();
    }
    if (!assembling) {
      assembling = true;
      observer_.Stage(EntryStage::Downloading);
      observer_.AssemblyBegins(total);
    }
    observer_.ReadProgress(done);
    // Chunks copied from the old file come fast: the window answers at its pace, not theirs
    // (the requests' work events answer it too).
    if (clock_.Ticks() - lastAnswer >= kUnpackPaintPeriodMs) {
      observer_.Answer();
      lastAnswer = clock_.Ticks();
    }
    return !observer_.Closed();
  };

  report_.way = WayName(Way::Chunks);
  const chunks::ChunkedOutcome outcome = chunks::FetchChunked(*line.sha256, io);
  report_.bytes += outcome.received;
  if (observer_.Closed() || outcome.result == chunks::ChunkedOutcome::Result::Stopped) {
    NoteClosed(report_, "the window was closed during the transfer");
    return ChunksEnd::Stopped;
  }
  if (writeFailed) {
    NoteFailure(report_, app::FailureReason::LocalFile, outcome.why);
    return ChunksEnd::Failed;
  }
  if (outcome.result == chunks::ChunkedOutcome::Result::Fallback && unreached) {
    report_.address = transport_->Address();
    NoteFailure(report_, ReasonOf(*unreached), unreachedWhy);
    return ChunksEnd::Unreached;
  }
  if (outcome.result == chunks::ChunkedOutcome::Result::Fallback) {
    report_.chunksFallback = outcome.why;
    if (!outcome.partSound) part.StartOver();
    return ChunksEnd::Fallback;
  }
  report_.reused = outcome.reused;
  report_.status = transport_->Status();
  // As a file received whole: one that stays is written out before it takes the old one's
  // place; an archive is not (see FetchWhole).
  if (list::IsArchiveName(localName)) {
    part.File().Close();
  } else {
    part.File().CloseDurably();
  }
  return ChunksEnd::Assembled;
}

}  // namespace update
