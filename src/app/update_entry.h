#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "list/update_list.h"
#include "ui/widgets.h"
#include "util/sha256_text.h"

// One entry of the update list, owned by its line of the window's list box. A list holds up to
// hundreds of thousands of them, so an entry and its two texts are one block of their own size:
// the texts follow the entry in the block it is made in.
class TUpdateEntry final : public ui::TLineObject {
 public:
  // The address and the local name are cut at list::kEntryFieldBytes bytes, as the list's own
  // fields are.
  static std::unique_ptr<TUpdateEntry> Make(std::int32_t version, std::string_view url,
                                            std::string_view localName,
                                            const std::optional<util::Sha256Digest>& sha256);
  // The block the entry was made in goes whole.
  static void operator delete(void* block) { ::operator delete(block); }

  std::string_view Url() const { return {Texts(), urlBytes_}; }  // UpdateBaseUrl and the path
  std::string_view LocalName() const { return {Texts() + urlBytes_, nameBytes_}; }
  const std::int32_t Version;
  const std::optional<util::Sha256Digest> Sha256;  // when the line names the file's SHA-256

 private:
  static_assert(list::kEntryFieldBytes < 256, "a text's length is kept in one byte");
  TUpdateEntry(std::int32_t version, const std::optional<util::Sha256Digest>& sha256,
               std::size_t urlBytes, std::size_t nameBytes)
      : Version(version),
        Sha256(sha256),
        urlBytes_(static_cast<std::uint8_t>(urlBytes)),
        nameBytes_(static_cast<std::uint8_t>(nameBytes)) {}
  const char* Texts() const { return reinterpret_cast<const char*>(this + 1); }

  const std::uint8_t urlBytes_;
  const std::uint8_t nameBytes_;
};
