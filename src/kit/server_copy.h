// The server's copy of the update folder, as publish and prune see it: its files, the files a
// list names in it, and the lists it was published with.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// Below the copy, the lists publish sent, one file each, oldest first by name; kept with the
// copy for prune, and never sent.
inline constexpr char kPublishedFolder[] = ".published";

// A path a list line may name in the copy: relative, without "." or ".." parts, "/" between
// its parts (UTF-8). A path beginning with "/" is the same file (the address then holds a
// doubled slash). Nothing for any other path.
std::optional<std::string> PlainRelative(std::string path);

// Every regular file of the copy but the record of published lists and a list still being
// written, "/"-separated and relative to it, sorted.
std::vector<std::string> CopyFiles(const std::filesystem::path& server);

// Whether a file of the copy (as CopyFiles gives it) is part of the record of published lists.
bool IsPublishedRecord(std::string_view relative);

// The files a list's entry lines name in the copy, list line included (as PlainRelative gives
// them; paths that name nothing inside the copy are left out), and the chunked copies its
// ";chunks:" lines name.
std::vector<std::string> FilesNamedBy(std::string_view listText);

// Keeps `listText` as the newest of the lists published from the copy, unless it is that one
// already.
void RecordPublished(const std::filesystem::path& server, std::string_view listText);

// The texts of the `count` lists last published from the copy, newest first.
std::vector<std::string> LastPublished(const std::filesystem::path& server, std::size_t count);

}  // namespace kit
