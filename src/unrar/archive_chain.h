// The block chain of a RAR archive, walked without the unrar library: the marker, then block by
// block each header's checksum and sizes, the data areas skipped, up to the end-of-archive
// block, which must end exactly where the file ends. The library reads an archive cut after
// one of its entries, or one without its end block, as if it simply ended there; the walk tells
// such an archive from a whole one before anything of it is unpacked. Both formats the library
// reads today are walked: that of RAR 1.5 to 4.x and that of RAR 5.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace unrar {

// Random access to the bytes of an archive.
class ArchiveBytes {
 public:
  virtual std::uint64_t Size() const = 0;
  // Reads exactly `size` bytes at `offset`; false when it cannot.
  virtual bool Read(std::uint64_t offset, void* into, std::size_t size) = 0;

 protected:
  ~ArchiveBytes() = default;
};

struct ArchiveChain {
  enum class Outcome {
    Complete,          // the end-of-archive block ends exactly at the end of the file
    MoreVolumes,       // the end block says another volume follows (whatever fills the
                       // volume after it)
    HeadersEncrypted,  // the headers after the first ones are encrypted: no walk without the
                       // password
    NotRar,            // no marker where the library looks for one: the library opens nothing
    Broken,            // cut, damaged, bytes after the end block, or a format not walked
  };
  Outcome result = Outcome::Broken;
  int format = 0;            // 4 (RAR 1.5 to 4.x) or 5; 0 when no marker was found
  std::uint64_t start = 0;   // where the marker is (beyond 0 behind a self-extracting stub)
  std::size_t blocks = 0;    // blocks walked after the marker
  std::uint64_t offset = 0;  // Broken: the offset of the block at fault, or of the end of file
  std::string fault;         // Broken: what is wrong, in English

  // "cut inside a block's data (block at byte 170)", for messages.
  std::string FaultText() const;
};

ArchiveChain WalkArchiveChain(ArchiveBytes& bytes);
ArchiveChain WalkArchiveChain(std::string_view bytes);
// A file that cannot be opened or read counts as Broken.
ArchiveChain WalkArchiveFile(const std::filesystem::path& path);

}  // namespace unrar
