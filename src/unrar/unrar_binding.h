// Binds the unrar library at run time: loads it, resolves the eleven exports the program knows
// into entry-point variables named after them, and unloads it again. The state is process-wide
// and used from the main thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "unrar/unrar_api.h"

namespace unrar {

// The entry points, in the order they are resolved. Each is null while the library is not
// loaded or when the library lacks that export.
extern RAROpenArchiveFn RAROpenArchive;
extern RAROpenArchiveExFn RAROpenArchiveEx;
extern RARCloseArchiveFn RARCloseArchive;
extern RARReadHeaderFn RARReadHeader;
extern RARReadHeaderExFn RARReadHeaderEx;
extern RARProcessFileFn RARProcessFile;
extern RARSetCallbackFn RARSetCallback;
extern RARSetChangeVolProcFn RARSetChangeVolProc;
extern RARSetProcessDataProcFn RARSetProcessDataProc;
extern RARSetPasswordFn RARSetPassword;
extern RARGetDllVersionFn RARGetDllVersion;

// Loads the first library file found (the updater's own folder first, then the system's library
// folders; never the working directory) and resolves the entry points. When no file loads,
// nothing changes. The loaded flag is set before resolving, whatever resolving finds.
void LoadUnRarLibrary();

// Unloads the library and empties every entry point; nothing when no library is held.
void FreeUnRarLibrary();

bool UnRarLoaded();

// Tests only: replaces the search with a list of full paths tried in turn (an empty list finds
// no library); std::nullopt restores the normal search.
void SetUnRarLibraryCandidatesForTesting(std::optional<std::vector<std::string>> fullPaths);

}  // namespace unrar
