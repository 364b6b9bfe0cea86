// Binds the unrar library at run time: loads it, resolves the exports the program knows (listed
// in unrar_exports.h) into entry-point variables named after them, and unloads it again. The
// state is process-wide and used from the main thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "unrar/unrar_api.h"
#include "unrar/unrar_exports.h"

namespace unrar {

// The entry points, one per export, named after it. Each is null while the library is not
// loaded or when the library lacks that export.
#define UNRAR_DECLARE_ENTRY_POINT(name) extern name##Fn name;
UNRAR_EXPORTS(UNRAR_DECLARE_ENTRY_POINT)
#undef UNRAR_DECLARE_ENTRY_POINT

// How many exports the program knows.
inline constexpr int kUnRarExportCount = 0
#define UNRAR_COUNT_EXPORT(name) +1
    UNRAR_EXPORTS(UNRAR_COUNT_EXPORT)
#undef UNRAR_COUNT_EXPORT
    ;

// Loads the first library file found (the updater's own folder first, then the system's library
// folders; never the working directory) and resolves the entry points. When no file loads,
// nothing changes. Once a file loads, the library counts as loaded, whatever resolving finds.
void LoadUnRarLibrary();

// Unloads the library and empties every entry point; nothing when no library is held.
void FreeUnRarLibrary();

bool UnRarLoaded();

// Tests only: replaces the search with a list of full paths tried in turn (an empty list finds
// no library); std::nullopt restores the normal search.
void SetUnRarLibraryCandidatesForTesting(std::optional<std::vector<std::string>> fullPaths);

}  // namespace unrar
