// The updater's own files, as GBK paths relative to the working directory (the game folder).
#pragma once

namespace paths {

// A backslash is a separator on every platform.
inline constexpr char kUpdateListPath[] = ".\\Didazuz\\UpFileList.txt";
inline constexpr char kDataFolder[] = ".\\Didazuz";
inline constexpr char kVersionFilePath[] = ".\\Didazuz\\ver.dat";
// What the updater wrote or checked itself (app/verified_record.h); deleting it is always safe.
inline constexpr char kRecordPath[] = ".\\Didazuz\\verified.dat";
// What the server said of the list the last list line brought (app/list_validator.h).
inline constexpr char kListValidatorPath[] = ".\\Didazuz\\list-validator.dat";
inline constexpr char kGamePath[] = ".\\Tarvelin.exe";
// The run log support reads (run_log.h); its older half is this name with ".1" added.
inline constexpr char kRunLogPath[] = ".\\Didazuz\\update.log";

}  // namespace paths
