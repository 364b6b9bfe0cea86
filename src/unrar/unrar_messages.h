// The extractor's messages: French texts in the Windows-1252 code page, as its hooks receive
// them.
#pragma once

#include <optional>
#include <string>

namespace unrar {

extern const char* const kLibraryNotLoaded;
extern const char* const kBrokenHeader;
extern const char* const kCloseFailed;
extern const char* const kNoPassword;
extern const char* const kPasswordUsed;  // the text that goes with usPasswordUsed
extern const char* const kOpenFailed;
extern const char* const kIncompleteArchive;  // cut, damaged or without its end block
extern const char* const kOwnFileEntry;       // an entry would land on a file of the updater

// The message for a comment state after opening (11, 12, 14, 20); none for other states.
std::optional<std::string> CommentStateMessage(int state);

// The message for a result of extracting an entry (12 to 19); none for other results.
std::optional<std::string> ExtractionMessage(int result);

// The message for the result of an open that gave no archive: that of the code when one
// exists, otherwise the general open failure.
std::string OpenFailureMessage(int result);

}  // namespace unrar
