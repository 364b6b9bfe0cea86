// The program's built-in settings. Their values come from the build: each program links the one
// settings source generated for it.
#pragma once

// The folder on the update server that holds the update files, ending in "/".
extern const char UpdateBaseUrl[];
// The Ed25519 public key, as 64 hexadecimal digits, that a fetched update list must be signed
// with; empty when the program was built without one.
extern const char UpdateListKey[];
// Further addresses of the same folder (mirrors), each ending in "/", in the order they are
// tried; a null pointer ends the list (at once when the program has none).
extern const char* const UpdateMirrorUrls[];
// The program's version, as the run log records it.
extern const char UpdaterVersion[];
