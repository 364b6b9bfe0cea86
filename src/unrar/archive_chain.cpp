#include "unrar/archive_chain.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

#include "unrar/crc32.h"

namespace unrar {
namespace {

using Outcome = ArchiveChain::Outcome;

// How far into a file the library looks for the marker when the file does not begin with one
// (a self-extracting stub before the archive).
constexpr std::uint64_t kMarkerSearchRoom = 0x200000 - 16;

// RAR 1.5 to 4.x blocks.
constexpr std::size_t kShortHeader4 = 7;  // CRC16, type, flags, size
constexpr std::uint8_t kMain4 = 0x73, kFile4 = 0x74, kComment4 = 0x75, kAuthenticity4 = 0x76,
                       kOldService4 = 0x77, kRecovery4 = 0x78, kSignature4 = 0x79, kService4 = 0x7A,
                       kEnd4 = 0x7B;
constexpr unsigned kMainHasComment4 = 0x0002, kMainEncrypted4 = 0x0080;
constexpr unsigned kLargeFile4 = 0x0100, kLongBlock4 = 0x8000;
constexpr unsigned kEndNextVolume = 0x0001;  // the same bit in both formats
constexpr std::size_t kFileHeader4 = 32, kCommentHeader4 = 13, kMainHeader4 = 13;

// RAR 5 blocks.
constexpr std::uint64_t kMain5 = 1, kEncryption5 = 4, kEnd5 = 5;
constexpr std::uint64_t kHasExtra5 = 0x0001, kHasData5 = 0x0002;
constexpr std::size_t kMaxSizeBytes5 = 3;  // the header size field: at most 3 bytes, 2 MiB

enum class Marker { None, Rar14, Rar4, Rar5, Future };

// What the bytes at `d` (of which `size` are there) begin with, as the library tells it.
Marker MarkerAt(const std::uint8_t* d, std::size_t size) {
  if (size < 1 || d[0] != 0x52) return Marker::None;
  if (size >= 4 && d[1] == 0x45 && d[2] == 0x7E && d[3] == 0x5E) return Marker::Rar14;
  if (size < 7 || d[1] != 0x61 || d[2] != 0x72 || d[3] != 0x21 || d[4] != 0x1A || d[5] != 0x07)
    return Marker::None;
  if (d[6] == 0) return Marker::Rar4;
  if (d[6] == 1) return Marker::Rar5;
  return d[6] < 5 ? Marker::Future : Marker::None;
}

class MemoryBytes final : public ArchiveBytes {
 public:
  explicit MemoryBytes(std::string_view bytes) : bytes_(bytes) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  bool Read(std::uint64_t offset, void* into, std::size_t size) override {
    if (offset > bytes_.size() || size > bytes_.size() - offset) return false;
    std::copy_n(bytes_.data() + offset, size, static_cast<char*>(into));
    return true;
  }

 private:
  std::string_view bytes_;
};

// The file read through a window of its bytes: a walk asks for a few bytes of each block
// header, and an archive of many small entries holds many headers in one window, so a walk
// costs a read for each window rather than a seek and two reads for each block.
class FileBytes final : public ArchiveBytes {
 public:
  FileBytes(const std::filesystem::path& path, std::uint64_t size) : size_(size) {
    // Unbuffered: the window is the only buffer, filled by one read of the system each time.
    in_.rdbuf()->pubsetbuf(nullptr, 0);
    in_.open(path, std::ios::binary);
  }
  bool IsOpen() const { return in_.is_open(); }
  std::uint64_t Size() const override { return size_; }
  bool Read(std::uint64_t offset, void* into, std::size_t size) override {
    if (offset > size_ || size > size_ - offset) return false;
    if (offset < windowStart_ || offset + size > windowStart_ + window_.size()) {
      if (!Fill(offset, std::max(size, kWindowBytes))) return false;
    }
    std::copy_n(window_.data() + (offset - windowStart_), size, static_cast<char*>(into));
    return true;
  }

 private:
  static constexpr std::size_t kWindowBytes = 64 * 1024;

  // The window becomes the bytes from `offset` on, `wanted` of them or up to the end.
  bool Fill(std::uint64_t offset, std::size_t wanted) {
    const auto bytes = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, size_ - offset));
    window_.resize(bytes);
    windowStart_ = offset;
    // A window that follows the last one needs no seek.
    if (offset != position_) {
      in_.clear();
      in_.seekg(static_cast<std::streamoff>(offset));
    }
    in_.read(window_.data(), static_cast<std::streamsize>(bytes));
    const bool whole = in_.good() && static_cast<std::size_t>(in_.gcount()) == bytes;
    position_ = whole ? offset + bytes : ~std::uint64_t{0};
    if (!whole) window_.clear();
    return whole;
  }

  std::ifstream in_;
  std::uint64_t size_;
  std::vector<char> window_;
  std::uint64_t windowStart_ = 0;
  std::uint64_t position_ = 0;  // where the stream reads next; all ones when not known
};

std::uint32_t Little(const std::uint8_t* d, std::size_t bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = bytes; i-- > 0;) value = value << 8 | d[i];
  return value;
}

// Reads the variable-length numbers of RAR 5 headers: 7 bits a byte, lowest first, the high
// bit set on every byte but the last.
class VintReader {
 public:
  VintReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::optional<std::uint64_t> Next(std::size_t maxBytes = 10) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < maxBytes && pos_ < size_; ++i) {
      const std::uint8_t byte = data_[pos_++];
      const std::uint64_t bits = byte & 0x7F;
      if (i == 9 && bits > 1) return std::nullopt;  // beyond 64 bits
      value |= bits << (7 * i);
      if ((byte & 0x80) == 0) return value;
    }
    return std::nullopt;
  }
  std::size_t Position() const { return pos_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

class Walk {
 public:
  explicit Walk(ArchiveBytes& bytes) : bytes_(bytes), size_(bytes.Size()) {}

  ArchiveChain Run() {
    const Marker marker = FindMarker();
    switch (marker) {
      case Marker::None:
      case Marker::Future:
        chain_.result = Outcome::NotRar;
        return chain_;
      case Marker::Rar14:
        return Broken(chain_.start, "an archive of the RAR 1.4 format, whose end is not checked");
      case Marker::Rar4:
        chain_.format = 4;
        return Walk4(chain_.start + 7);
      case Marker::Rar5:
        chain_.format = 5;
        return Walk5(chain_.start + 8);
    }
    return chain_;
  }

 private:
  // The library's search: the marker at the start, or else within the room a stub may take,
  // looked for from the eighth byte on.
  Marker FindMarker() {
    std::array<std::uint8_t, 8> head{};
    const auto headSize = static_cast<std::size_t>(std::min<std::uint64_t>(size_, head.size()));
    if (headSize < 7 || !bytes_.Read(0, head.data(), headSize)) return Marker::None;
    Marker marker = MarkerAt(head.data(), 7);
    if (marker == Marker::None) {
      const auto room =
          static_cast<std::size_t>(std::min<std::uint64_t>(size_ - 7, kMarkerSearchRoom));
      std::vector<std::uint8_t> area(room);
      if (!bytes_.Read(7, area.data(), room)) return Marker::None;
      for (std::size_t i = 0; i < room; ++i) {
        if (area[i] != 0x52) continue;
        marker = MarkerAt(&area[i], room - i);
        if (marker == Marker::None) continue;
        // The old format's marker counts inside a stub only with the stub's own mark.
        if (marker == Marker::Rar14 && i > 0 && room > 31 &&
            std::string_view(reinterpret_cast<const char*>(&area[28 - 7]), 4) != "RSFX") {
          marker = Marker::None;
          continue;
        }
        chain_.start = 7 + i;
        break;
      }
    }
    if (marker == Marker::Rar5) {
      // The RAR 5 marker is one byte longer: a zero.
      std::uint8_t last = 1;
      if (!bytes_.Read(chain_.start + 7, &last, 1) || last != 0) return Marker::None;
    }
    return marker;
  }

  ArchiveChain Broken(std::uint64_t offset, const char* fault) {
    chain_.result = Outcome::Broken;
    chain_.offset = offset;
    chain_.fault = fault;
    return chain_;
  }

  // The block at `at` ends at `end` (its data included). The end block must end the file,
  // unless it says another volume follows: `rar` fills a volume up to its size after it.
  std::optional<ArchiveChain> AfterBlock(std::uint64_t at, std::uint64_t end, bool endBlock,
                                         bool moreVolumes) {
    ++chain_.blocks;
    if (end > size_) return Broken(at, "cut inside a block's data");
    if (!endBlock) return std::nullopt;
    if (end < size_ && !moreVolumes) return Broken(end, "bytes after the end-of-archive block");
    chain_.result = moreVolumes ? Outcome::MoreVolumes : Outcome::Complete;
    return chain_;
  }

  ArchiveChain Walk4(std::uint64_t at) {
    std::vector<std::uint8_t> header;
    for (;;) {
      if (at == size_) return Broken(at, "no end-of-archive block");
      if (size_ - at < kShortHeader4) return Broken(at, "cut inside a block header");
      std::uint8_t start[kShortHeader4];
      if (!bytes_.Read(at, start, sizeof start)) return Broken(at, "cannot read a block header");
      const std::uint8_t type = start[2];
      const unsigned flags = Little(start + 3, 2);
      const std::size_t headSize = Little(start + 5, 2);
      if (headSize < kShortHeader4) return Broken(at, "a block header smaller than its fields");
      if (headSize > size_ - at) return Broken(at, "cut inside a block header");
      header.resize(headSize);
      if (!bytes_.Read(at, header.data(), headSize))
        return Broken(at, "cannot read a block header");

      // The checksum covers the header after itself; an old comment, or a main header with
      // one inside, is summed over its fixed fields only, and two old blocks carry none.
      std::size_t summed = headSize;
      if (type == kComment4 || (type == kMain4 && (flags & kMainHasComment4) != 0)) {
        const std::size_t fixed = type == kComment4 ? kCommentHeader4 : kMainHeader4;
        if (headSize < fixed) return Broken(at, "a block header smaller than its fields");
        summed = fixed;
      }
      if (type != kAuthenticity4 && type != kSignature4 &&
          (Crc32(header.data() + 2, summed - 2) & 0xFFFF) != Little(header.data(), 2)) {
        return Broken(at, "a block header fails its checksum");
      }

      std::uint64_t dataSize = 0;
      if (type == kFile4 || type == kService4) {
        const bool large = (flags & kLargeFile4) != 0;
        if (headSize < kFileHeader4 + (large ? 8 : 0))
          return Broken(at, "a block header smaller than its fields");
        dataSize = Little(header.data() + 7, 4);
        if (large) dataSize |= std::uint64_t{Little(header.data() + kFileHeader4, 4)} << 32;
      } else if (type == kRecovery4 || type == kOldService4 ||
                 (type != kMain4 && type != kEnd4 && type != kComment4 &&
                  (flags & kLongBlock4) != 0)) {
        if (headSize < kShortHeader4 + 4)
          return Broken(at, "a block header smaller than its fields");
        dataSize = Little(header.data() + 7, 4);
      }
      const std::uint64_t end = at + headSize + dataSize;  // below 2^64: the size is a file's
      if (end < at) return Broken(at, "cut inside a block's data");
      if (auto done = AfterBlock(at, end, type == kEnd4, (flags & kEndNextVolume) != 0))
        return *done;
      if (type == kMain4 && (flags & kMainEncrypted4) != 0) {
        chain_.result = Outcome::HeadersEncrypted;
        return chain_;
      }
      at = end;
    }
  }

  ArchiveChain Walk5(std::uint64_t at) {
    std::vector<std::uint8_t> header;
    for (;;) {
      if (at == size_) return Broken(at, "no end-of-archive block");
      // The checksum, then the header's size, then that many bytes of header.
      std::uint8_t start[4 + kMaxSizeBytes5];
      const auto got = static_cast<std::size_t>(std::min<std::uint64_t>(size_ - at, sizeof start));
      if (got < 5) return Broken(at, "cut inside a block header");
      if (!bytes_.Read(at, start, got)) return Broken(at, "cannot read a block header");
      VintReader sizeField(start + 4, got - 4);
      const std::optional<std::uint64_t> headSize = sizeField.Next(kMaxSizeBytes5);
      if (!headSize) {
        return Broken(at, got < sizeof start ? "cut inside a block header"
                                             : "a block header size longer than 3 bytes");
      }
      if (*headSize == 0) return Broken(at, "a block header of no size");
      const std::size_t sizeBytes = sizeField.Position();
      const std::uint64_t headerEnd = at + 4 + sizeBytes + *headSize;
      if (headerEnd > size_) return Broken(at, "cut inside a block header");
      header.resize(sizeBytes + static_cast<std::size_t>(*headSize));
      if (!bytes_.Read(at + 4, header.data(), header.size()))
        return Broken(at, "cannot read a block header");
      if (Crc32(header.data(), header.size()) != Little(start, 4))
        return Broken(at, "a block header fails its checksum");

      VintReader fields(header.data() + sizeBytes, static_cast<std::size_t>(*headSize));
      const auto type = fields.Next();
      const auto flags = fields.Next();
      if (!type || !flags) return Broken(at, "a block header shorter than its fields");
      std::uint64_t dataSize = 0;
      if ((*flags & kHasExtra5) != 0) {
        const auto extraSize = fields.Next();
        if (!extraSize || *extraSize >= *headSize)
          return Broken(at, "a block header shorter than its fields");
      }
      if ((*flags & kHasData5) != 0) {
        const auto size = fields.Next();
        if (!size) return Broken(at, "a block header shorter than its fields");
        dataSize = *size;
      }
      std::uint64_t endFlags = 0;
      if (*type == kEnd5 || *type == kMain5) {
        const auto typeFlags = fields.Next();
        if (!typeFlags) return Broken(at, "a block header shorter than its fields");
        endFlags = *type == kEnd5 ? *typeFlags : 0;
      }
      if (*type == kEncryption5) {
        ++chain_.blocks;
        chain_.result = Outcome::HeadersEncrypted;
        return chain_;
      }
      if (dataSize > size_ - headerEnd) return Broken(at, "cut inside a block's data");
      if (auto done = AfterBlock(at, headerEnd + dataSize, *type == kEnd5,
                                 (endFlags & kEndNextVolume) != 0))
        return *done;
      at = headerEnd + dataSize;
    }
  }

  ArchiveBytes& bytes_;
  const std::uint64_t size_;
  ArchiveChain chain_;
};

}  // namespace

std::string ArchiveChain::FaultText() const {
  return fault + " (at byte " + std::to_string(offset) + ")";
}

ArchiveChain WalkArchiveChain(ArchiveBytes& bytes) { return Walk(bytes).Run(); }

ArchiveChain WalkArchiveChain(std::string_view bytes) {
  MemoryBytes memory(bytes);
  return WalkArchiveChain(memory);
}

ArchiveChain WalkArchiveFile(const std::filesystem::path& path) {
  ArchiveChain unreadable;
  unreadable.fault = "the archive cannot be read";
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return unreadable;
  FileBytes file(path, size);
  if (!file.IsOpen()) return unreadable;
  return WalkArchiveChain(file);
}

}  // namespace unrar
