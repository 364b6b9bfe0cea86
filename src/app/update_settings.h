// The program's built-in settings. Their values come from the build: each program links the one
// settings source generated for it.
#pragma once

// The folder on the update server that holds the update files, ending in "/".
extern const char UpdateBaseUrl[];
