// The Windows side of src/os: GBK paths reach the system as the right UTF-16 names, the update
// list is opened so others may read but not write it, library loading never searches the
// working directory, and the game starts hidden and detached.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "os/clock.h"
#include "os/file_stamp.h"
#include "os/files.h"
#include "os/files_platform.h"
#include "os/leftover_sweep.h"
#include "os/library.h"
#include "os/long_path_win.h"
#include "os/process.h"
#include "os/sibling_names.h"
#include "os/windows_win.h"
#include "util/gbk_wide_win.h"

namespace {

namespace fs = std::filesystem;

const std::string kGame = "\xD3\xCE\xCF\xB7";        // 游戏
const std::string kMapTxt = "\xB5\xD8\xCD\xBC.txt";  // 地图.txt
const std::wstring kGameWide = L"\u6E38\u620F";
const std::wstring kMapTxtWide = L"\u5730\u56FE.txt";

// A build-machine path as the Windows program sees it, on the drive Wine maps to "/".
std::wstring FromBuildMachine(const std::string& path) {
  std::wstring wide = L"Z:";
  for (char c : path) wide += c == '/' ? L'\\' : static_cast<wchar_t>(c);
  return wide;
}

std::string Gbk(const fs::path& path) { return util::WideToGbk(path.wstring()); }

std::string ReadAll(const fs::path& path) {
  std::string bytes;
  if (FILE* f = _wfopen(path.c_str(), L"rb")) {
    char buffer[4096];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, f)) bytes.append(buffer, got);
    std::fclose(f);
  }
  return bytes;
}

void WriteAll(const fs::path& path, const std::string& bytes) {
  FILE* f = _wfopen(path.c_str(), L"wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// A handle held open by "another program" for the length of a test.
class HeldFile {
 public:
  HeldFile(const fs::path& path, DWORD access, DWORD share)
      : handle_(CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~HeldFile() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

// A fresh folder with a Chinese name under the temp folder, removed afterwards.
class WindowsPlatform : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH + 1];
    ASSERT_NE(GetTempPathW(MAX_PATH + 1, temp), 0u);
    root_ = fs::path(temp) / (L"platform-tests-" + std::to_wstring(GetCurrentProcessId()));
    folder_ = root_ / kGameWide;
    fs::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(root_, ignored)) {
      SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    fs::remove_all(root_, ignored);
  }

  fs::path root_, folder_;
};

TEST_F(WindowsPlatform, GbkNamesReachDiskAsUnicodeNames) {
  const std::string path = Gbk(folder_) + "\\" + kMapTxt;
  EXPECT_EQ(Gbk(folder_).substr(Gbk(folder_).size() - kGame.size()), kGame);

  os::WriteWholeFile(path, "7\r\n");
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((folder_ / L"*.txt").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  FindClose(search);
  EXPECT_EQ(std::wstring(found.cFileName), kMapTxtWide);

  EXPECT_TRUE(os::FileExists(path));
  EXPECT_FALSE(os::DirectoryExists(path));
  EXPECT_TRUE(os::DirectoryExists(Gbk(folder_)));
  EXPECT_FALSE(os::FileExists(Gbk(folder_)));
  EXPECT_EQ(os::ReadSharedFile(path), "7\r\n");
  EXPECT_EQ(os::NativePath(path), path);

  EXPECT_TRUE(os::DeleteFile(path));
  EXPECT_FALSE(os::FileExists(path));
  EXPECT_FALSE(os::DeleteFile(path));
}

TEST_F(WindowsPlatform, ReadSharedFileLetsOthersReadButNotWrite) {
  const fs::path list = folder_ / L"UpFileList.txt";
  WriteAll(list, "1,a,b\r\n");
  {
    HeldFile reader(list, GENERIC_READ, FILE_SHARE_READ);
    ASSERT_TRUE(reader.IsOpen());
    EXPECT_EQ(os::ReadSharedFile(Gbk(list)), "1,a,b\r\n");
  }
  {
    // A writer that lets everyone in is still refused: we do not share writing.
    HeldFile writer(list, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(writer.IsOpen());
    try {
      os::ReadSharedFile(Gbk(list));
      ADD_FAILURE() << "a file open for writing elsewhere was read";
    } catch (const os::FileError& e) {
      EXPECT_NE(std::string(e.what()).find(Gbk(list)), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(os::ReadSharedFile(Gbk(folder_ / L"missing.txt")), os::FileError);
}

TEST_F(WindowsPlatform, OutputFileLetsOthersRead) {
  const fs::path part = folder_ / L"map.rar.part";
  {
    os::OutputFile out(Gbk(part));
    out.Write("new", 3);
    HeldFile reader(part, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_TRUE(reader.IsOpen());
    out.Close();
    EXPECT_FALSE(out.IsOpen());
  }
  EXPECT_EQ(ReadAll(part), "new");
  EXPECT_THROW(os::OutputFile(Gbk(folder_ / L"no-folder" / L"x.rar")), os::FileError);
}

TEST_F(WindowsPlatform, CheckCanReplaceNeverTouchesTheFile) {
  const fs::path writable = folder_ / L"writable.rar";
  const fs::path readOnly = folder_ / L"read-only.rar";
  const fs::path locked = folder_ / L"locked.rar";
  const fs::path sharedForWriting = folder_ / L"shared.rar";
  for (const fs::path& p : {writable, readOnly, locked, sharedForWriting}) WriteAll(p, "keep");
  SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
  HeldFile lockHolder(locked, GENERIC_READ, FILE_SHARE_READ);
  HeldFile writeSharer(sharedForWriting, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_TRUE(lockHolder.IsOpen() && writeSharer.IsOpen());

  struct Case {
    std::string path;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {Gbk(writable), true},
      {Gbk(sharedForWriting), true},
      {Gbk(folder_ / L"new.rar"), true},
      {Gbk(folder_) + "\\" + kMapTxt, true},
      {Gbk(locked), true},  // in use: set aside when replaced, never refused before the request
      {Gbk(readOnly), false},
      {Gbk(folder_), false},
      {Gbk(folder_) + "\\", false},
      {Gbk(folder_ / L"no-folder" / L"new.rar"), false},
      {Gbk(folder_) + "\\bad<name>.rar", false},
      {"", false},
  };
  for (const Case& c : cases) {
    if (c.accepted) {
      EXPECT_NO_THROW(os::CheckCanReplace(c.path)) << c.path;
    } else {
      EXPECT_THROW(os::CheckCanReplace(c.path), os::FileError) << c.path;
    }
  }
  for (const fs::path& p : {writable, readOnly, locked, sharedForWriting}) {
    EXPECT_EQ(ReadAll(p), "keep");
  }
  EXPECT_FALSE(fs::exists(folder_ / L"new.rar"));
}

// A file held open without leave to rename it can be neither replaced nor set aside: the
// replacement fails with the system's reason, and the old file and its folder are as they were.
TEST_F(WindowsPlatform, AFileLockedAgainstRenamingFailsItsReplacementOnly) {
  const fs::path locked = folder_ / L"locked.dat";
  WriteAll(locked, "keep");
  HeldFile holder(locked, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_TRUE(holder.IsOpen());
  try {
    os::WriteWholeFile(Gbk(locked), "new");
    ADD_FAILURE() << "a locked file was replaced";
  } catch (const os::FileError& e) {
    const std::string reason = e.what();
    EXPECT_NE(reason.find("Cannot replace \"" + Gbk(locked) + "\": "), std::string::npos) << reason;
    EXPECT_GT(reason.size(), reason.find(": ") + 2) << "the system's reason follows";
  }
  EXPECT_EQ(ReadAll(locked), "keep");
  std::vector<std::wstring> names;
  for (const auto& entry : fs::directory_iterator(folder_)) {
    names.push_back(entry.path().filename().wstring());
  }
  EXPECT_EQ(names, std::vector<std::wstring>{L"locked.dat"});
}

// The kill came between the two renames of a file in use, and the old content is still held
// open without leave to rename it: it stays under its name of ours, never removed, and the
// start after its release puts it back.
TEST_F(WindowsPlatform, ASetAsideFileHeldOpenStaysUntilItCanBePutBack) {
  const fs::path file = folder_ / kMapTxtWide;
  const fs::path aside = os::SiblingName(file, os::kSetAsideEnding, 0);
  WriteAll(aside, "player's");
  {
    HeldFile holder(aside, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(holder.IsOpen());
    os::RemoveLeftoversOf({Gbk(file)});
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(ReadAll(aside), "player's");
  }
  os::RemoveLeftoversOf({Gbk(file)});
  EXPECT_EQ(ReadAll(file), "player's");
  EXPECT_FALSE(fs::exists(aside));
}

TEST(WindowsPaths, LongPathsAreHandedOverInTheLongForm) {
  wchar_t current[4096];
  const DWORD length = GetCurrentDirectoryW(4096, current);
  ASSERT_GT(length, 0u);
  std::wstring here(current, length);
  if (here.back() != L'\\') here += L'\\';
  const std::wstring deep = std::wstring(os::kLongPathFrom, L'd');
  const std::wstring justShort =
      std::wstring(os::kLongPathFrom - 9, L's');  // with C:\\game\\, one short
  struct Case {
    std::wstring path, handedOver;
  };
  const std::vector<Case> cases = {
      {L"C:\\game\\" + justShort, L"C:\\game\\" + justShort},  // as it is below the length
      {L"C:\\game\\" + deep, L"\\\\?\\C:\\game\\" + deep},
      {L"C:/game/x/../" + deep, L"\\\\?\\C:\\game\\" + deep},  // full, as the system would make it
      {deep, L"\\\\?\\" + here + deep},                        // relative to the working directory
      {L"\\\\server\\share\\" + deep, L"\\\\?\\UNC\\server\\share\\" + deep},
      {L"\\\\?\\C:\\game\\" + deep, L"\\\\?\\C:\\game\\" + deep},  // already long
  };
  for (const Case& c : cases) {
    EXPECT_EQ(os::LongPathForm(c.path), c.handedOver) << util::WideToGbk(c.path);
  }
}

// A short local name in a deep game folder is over the system's limit as surely as a long one:
// the form is chosen by the full path, the working directory joined with the name. (Wine has
// no such limit, so only the form handed over can show it.)
TEST_F(WindowsPlatform, AShortNameInADeepGameFolderIsHandedOverInTheLongForm) {
  std::wstring game = folder_.wstring();
  // Removed bottom up: the test's own clean-up walks no folder this deep.
  struct RemoveAtEnd {
    std::vector<std::wstring> folders;
    ~RemoveAtEnd() {
      for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        DeleteFileW((*it + L"\\" + std::wstring(65, L'n')).c_str());
        RemoveDirectoryW(it->c_str());
      }
    }
  } removeAtEnd;
  for (int i = 0; game.size() < 220; ++i) {
    game += L"\\\u6E38\u620F-" + std::to_wstring(i);  // 游戏-i
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + game).c_str(), nullptr)) << GetLastError();
    removeAtEnd.folders.push_back(L"\\\\?\\" + game);
  }
  wchar_t before[4096];
  const DWORD length = GetCurrentDirectoryW(4096, before);
  ASSERT_GT(length, 0u);
  ASSERT_TRUE(SetCurrentDirectoryW(game.c_str())) << GetLastError();
  struct Back {
    std::wstring to;
    ~Back() { SetCurrentDirectoryW(to.c_str()); }
  } back{std::wstring(before, length)};

  const std::wstring name = L"data\\" + std::wstring(65, L'n');  // 70 characters
  EXPECT_EQ(os::LongPathForm(name), L"\\\\?\\" + game + L"\\" + name);
  EXPECT_EQ(os::LongPathForm(L".\\Didazuz\\ver.dat"), L"\\\\?\\" + game + L"\\Didazuz\\ver.dat");
  // What the program's file calls take: a file is made and read back through the short name.
  ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + game + L"\\data").c_str(), nullptr));
  removeAtEnd.folders.push_back(L"\\\\?\\" + game + L"\\data");
  os::WriteWholeFile(util::WideToGbk(name), "deep");
  EXPECT_EQ(os::ReadSharedFile(util::WideToGbk(name)), "deep");
  EXPECT_EQ(os::LongPathForm(L"short.txt").substr(0, 4), L"\\\\?\\");
}

// A game folder deeper than MAX_PATH: its files are created, replaced, read, checked, set
// aside and removed like any other, and what a run leaves there is cleared at the next start.
TEST_F(WindowsPlatform, FilesBeyondMaxPathAreHandledLikeAnyOther) {
  fs::path deep = L"\\\\?\\" + folder_.wstring();
  std::vector<fs::path> made;
  for (int i = 0; deep.native().size() < 300; ++i) {
    deep /= L"\u6E38\u620F\u6587\u4EF6\u5939-" + std::to_wstring(i);  // 游戏文件夹-i
    ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr)) << GetLastError();
    made.push_back(deep);
  }
  // Removed bottom up: the test's own clean-up walks no folder this deep.
  struct RemoveAtEnd {
    std::vector<fs::path>& folders;
    ~RemoveAtEnd() {
      for (auto it = folders.rbegin(); it != folders.rend(); ++it) RemoveDirectoryW(it->c_str());
    }
  } removeAtEnd{made};
  // The program's own form of the names: GBK, without the long prefix.
  const std::string folder = Gbk(deep.native().substr(4));
  const std::string file = folder + "\\" + kMapTxt;
  ASSERT_GT(util::GbkToWide(file).size(), 300u);

  EXPECT_FALSE(os::FileExists(file));
  EXPECT_TRUE(os::DirectoryExists(folder));
  EXPECT_NO_THROW(os::CheckCanReplace(file));
  os::WriteWholeFile(file, "first");
  EXPECT_TRUE(os::FileExists(file));
  EXPECT_EQ(os::ReadSharedFile(file), "first");
  os::WriteWholeFile(file, "second");  // over the old one
  EXPECT_EQ(os::ReadSharedFile(file), "second");
  // Its stamp is known, in the program's form and in the native one an unpacking forms below
  // its destination, so that the record of verified files keeps it.
  EXPECT_TRUE(os::IsPlainFile(file));
  const std::optional<os::FileStamp> stamp = os::StampOf(file);
  ASSERT_TRUE(stamp.has_value());
  EXPECT_EQ(stamp->size, 6u);
  EXPECT_EQ(os::StampOf(fs::path(util::GbkToWide(file))), stamp);
  {
    // A file in use is set aside; the next start removes what was.
    const fs::path native = deep / kMapTxtWide;
    HeldFile user(native, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE);
    ASSERT_TRUE(user.IsOpen());
    os::WriteWholeFile(file, "third");
  }
  EXPECT_EQ(os::ReadSharedFile(file), "third");
  os::RemoveLeftoversOf({file});
  std::vector<os::FolderEntry> entries;
  ASSERT_TRUE(os::ListFolder(deep, entries));
  ASSERT_EQ(entries.size(), 1u) << "only the file itself is left";
  EXPECT_EQ(entries[0].path.filename().wstring(), kMapTxtWide);
  EXPECT_TRUE(os::DeleteFile(file));
  EXPECT_FALSE(os::FileExists(file));
  EXPECT_THROW(os::CheckCanReplace(folder + "\\missing\\x.txt"), os::FileError);
}

TEST(WindowsPaths, ExtractFilePathStopsAtBackslashColonOrSlash) {
  struct Case {
    std::string path, folder;
  };
  const std::vector<Case> cases = {
      {"C:\\Game\\updater.exe", "C:\\Game\\"},
      {"C:updater.exe", "C:"},
      {"D:/Game/updater.exe", "D:/Game/"},
      {".\\Didazuz\\ver.dat", ".\\Didazuz\\"},
      {"map.rar", ""},
      {"C:\\" + kGame + "\\a.exe", "C:\\" + kGame + "\\"},
      // 乗 ends in byte 0x5C, which is no separator inside the character.
      {"C:\\\x81\x5C.exe", "C:\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(os::ExtractFilePath(c.path), c.folder) << c.path;
}

TEST(WindowsPaths, ExecutablePathNamesThisProgram) {
  const std::string path = os::ExecutablePath();
  ASSERT_GT(path.size(), 19u);
  EXPECT_EQ(path.substr(path.size() - 19), "\\platform_tests.exe");
  EXPECT_TRUE(os::FileExists(path));
  EXPECT_TRUE(os::DirectoryExists(os::ExtractFilePath(path)));
}

TEST_F(WindowsPlatform, LibrariesLoadByPathOrFromSystem32Only) {
  const fs::path built = FromBuildMachine(PLATFORM_TESTS_UNRAR_DLL);
  ASSERT_TRUE(fs::exists(built)) << "run scripts/build-unrar-dll build/windows first";
  fs::copy_file(built, folder_ / L"unrar.dll");
  fs::copy_file(built, folder_ / L"platform_probe.dll");

  {
    os::LoadedLibrary system = os::LoadedLibrary::LoadFromSystem("kernel32.dll");
    ASSERT_TRUE(system);
    EXPECT_NE(system.Symbol("GetTickCount"), nullptr);
    EXPECT_EQ(system.Symbol("NoSuchExport"), nullptr);
  }

  // From the working directory, a library that exists only there is never found by name.
  const fs::path previous = fs::current_path();
  fs::current_path(folder_);
  EXPECT_FALSE(os::LoadedLibrary::LoadFromSystem("platform_probe.dll"));
  EXPECT_FALSE(os::LoadedLibrary::LoadFromSystem(".\\platform_probe.dll"));
  EXPECT_FALSE(os::LoadedLibrary::LoadFromPath("platform_probe.dll"));
  os::LoadedLibrary relative = os::LoadedLibrary::LoadFromPath(".\\platform_probe.dll");
  fs::current_path(previous);
  EXPECT_TRUE(relative);

  // The real library, by its full path in a Chinese folder, with its __stdcall entry points.
  os::LoadedLibrary unrar = os::LoadedLibrary::LoadFromPath(Gbk(folder_) + "\\unrar.dll");
  ASSERT_TRUE(unrar);
  using GetDllVersion = int(WINAPI*)();
  auto version = reinterpret_cast<GetDllVersion>(unrar.Symbol("RARGetDllVersion"));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version(), 8);
  for (const char* name : {"RAROpenArchive", "RAROpenArchiveEx", "RARCloseArchive", "RARReadHeader",
                           "RARReadHeaderEx", "RARProcessFile", "RARSetCallback",
                           "RARSetChangeVolProc", "RARSetProcessDataProc", "RARSetPassword"}) {
    EXPECT_NE(unrar.Symbol(name), nullptr) << name;
  }
  os::LoadedLibrary moved = std::move(unrar);
  EXPECT_FALSE(unrar);
  moved.Reset();
  EXPECT_FALSE(moved);
}

TEST_F(WindowsPlatform, GameStartsHiddenDetachedAndUnwaited) {
  const fs::path stub = FromBuildMachine(PLATFORM_TESTS_STUB_GAME);
  fs::copy_file(stub, folder_ / L"Tarvelin.exe");
  const fs::path marker = folder_ / L"game-started.txt";

  const fs::path previous = fs::current_path();
  fs::current_path(folder_);
  os::StartProgramHidden(".\\Tarvelin.exe");
  os::StartProgramHidden(".\\Missing.exe");  // ignored
  fs::current_path(previous);

  for (int waited = 0; waited < 15000 && ReadAll(marker).empty(); waited += 50) os::SleepMs(50);
  EXPECT_EQ(ReadAll(marker), "show=0 stdout=0\r\n");
}

// The updater finds its own folder (and the unrar.dll in it) whatever letters the folder's name
// holds, also ones GBK lacks.
TEST_F(WindowsPlatform, OwnFolderIsFoundWhateverItsName) {
  const fs::path probe = FromBuildMachine(PLATFORM_TESTS_OWN_FOLDER_PROBE);
  const fs::path unrar = FromBuildMachine(PLATFORM_TESTS_UNRAR_DLL);
  for (const std::wstring& name :
       {kGameWide, std::wstring(L"Gr\u00F6\u00DFe"), std::wstring(L"\uAC8C\uC784")}) {
    const fs::path own = folder_ / name;
    fs::create_directories(own);
    fs::copy_file(probe, own / L"probe.exe");
    fs::copy_file(unrar, own / L"unrar.dll");
    std::wstring command = L"\"" + (own / L"probe.exe").wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process));
    WaitForSingleObject(process.hProcess, 30000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_EQ(ReadAll(own / L"own-folder.txt"), "loaded=1\r\n") << util::WideToGbk(name);
  }
}

TEST(WindowsClock, TickCountFollowsSleep) {
  const std::uint32_t before = os::TickCount();
  os::SleepMs(100);
  const std::uint32_t elapsed = os::TickCount() - before;
  EXPECT_GE(elapsed, 80u);  // the tick count moves in steps of 10 to 16 ms
  EXPECT_LT(elapsed, 2000u);
}

}  // namespace
