// The walk every use of an archive makes through the unrar library: open the file, then read
// its headers one after another, each entry handled before the next header is read. The
// extractor unpacks each entry on the walk, the kit's test tests each, so that both open and
// read an archive in the one way.
#pragma once

#include <filesystem>
#include <functional>

#include "unrar/unrar_api.h"

namespace unrar {

// Opens `archive` in `data`'s mode, with its comment buffer: by its narrow name, or, where the
// narrow code page cannot hold the path and the library has the wide open, by its wide name,
// whose results come back in the same fields of `data`. `data.ArcName` points at the narrow
// name only during the call. Null when the library could not open it (OpenResult says why).
ArchiveHandleType OpenArchiveFile(const std::filesystem::path& archive, RAROpenArchiveData& data);

// Reads the open archive's headers into `header` in turn and hands over each entry read whole:
// `entry` handles it (through RARProcessFile) and says whether the walk goes on. `prepare`,
// when given, readies `header` before each read. The result of the read that ended the walk:
// ERAR_END_ARCHIVE after the last entry, the library's failure, or ERAR_SUCCESS when `entry`
// ended it.
int WalkEntries(ArchiveHandleType archive, RARHeaderDataEx& header,
                const std::function<void(RARHeaderDataEx&)>& prepare,
                const std::function<bool(RARHeaderDataEx&)>& entry);

}  // namespace unrar
