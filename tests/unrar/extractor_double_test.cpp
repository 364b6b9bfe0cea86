#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "extractor_events.h"
#include "temp_folder.h"
#include "test_double.h"
#include "unrar/unrar_api.h"
#include "unrar/unrar_archive.h"

namespace {

using test_support::ReadFileBytes;
using test_support::TempFolder;
using test_support::WriteFileBytes;

using Lines = std::vector<std::string>;

class ExtractorDoubleTest : public ::testing::Test {
 public:  // the table of cases below arranges through a reference
  ExtractorDoubleTest() {
    archive_ = (folder_.path() / "update.rar").string();
    destination_ = (folder_.path() / "out").string() + "/";
    WriteFileBytes(archive_, "Rar!");  // the stand-in never reads it; it only has to exist
  }

  // Entries whose header reads and extractions give the listed results, in turn.
  void Script(std::vector<int> headers, std::vector<int> extractions = {}) {
    TestDoubleScript& s = double_.script();
    s.headerResultCount = static_cast<int>(headers.size());
    std::copy(headers.begin(), headers.end(), s.headerResults);
    s.processResultCount = static_cast<int>(extractions.size());
    std::copy(extractions.begin(), extractions.end(), s.processResults);
  }

  // An extractor set up as the updater sets it, with every hook recorded.
  TUnRarArchive& Extractor() {
    if (!extractor_) {
      extractor_ = std::make_unique<TUnRarArchive>();
      events_.AttachTo(*extractor_);
      extractor_->ArchiveFile = archive_;
      extractor_->DestinationFolder = destination_;
      extractor_->SetMode(0);
    }
    return *extractor_;
  }

  std::string Log() { return double_.script().log; }

  TempFolder folder_;
  TestDoubleLibrary double_;
  std::string archive_;
  std::string destination_;
  std::unique_ptr<TUnRarArchive> extractor_;
  ExtractorEvents events_;
};

TEST_F(ExtractorDoubleTest, SoundArchiveHandsEveryEntryOverToExtract) {
  double_.script().version = 4242;
  Script({0, 0, 0});
  Extractor().Extract();

  const TestDoubleScript& s = double_.script();
  EXPECT_EQ(Log(), "open setcallback header process header process header process header close");
  EXPECT_EQ(events_.lines, (Lines{"opening", "opened", "closed"}));
  EXPECT_EQ(s.versionCalls, 1);
  EXPECT_EQ(extractor_->LibraryVersion, 4242);
  EXPECT_STREQ(s.arcName, archive_.c_str());
  EXPECT_EQ(s.openMode, unrar::RAR_OM_EXTRACT);
  EXPECT_TRUE(s.cmtBufGiven);
  EXPECT_EQ(s.cmtBufSize, 65536u);
  EXPECT_FALSE(s.headerRecordDirty);
  EXPECT_EQ(std::vector<int>(s.operations, s.operations + s.operationCount),
            (std::vector<int>{unrar::RAR_EXTRACT, unrar::RAR_EXTRACT, unrar::RAR_EXTRACT}));
  // Below the destination, in the staging folder the entries are unpacked into first; the
  // trailing separator is kept.
  const std::string destPath = s.destPath;
  EXPECT_EQ(destPath.rfind(destination_, 0), 0u) << destPath;
  EXPECT_TRUE(destPath.back() == '/' || destPath.back() == '\\') << destPath;
  EXPECT_TRUE(extractor_->Unpacked());
  EXPECT_TRUE(s.destNameNull);
  extractor_.reset();
  EXPECT_EQ(ActiveExtractor, nullptr);
}

TEST_F(ExtractorDoubleTest, ModeNeverSetSkipsEveryEntry) {
  Script({0, 0});
  TUnRarArchive unset;
  unset.ArchiveFile = archive_;
  unset.DestinationFolder = destination_;
  unset.Extract();
  const TestDoubleScript& s = double_.script();
  EXPECT_EQ(std::vector<int>(s.operations, s.operations + s.operationCount),
            (std::vector<int>{unrar::RAR_SKIP, unrar::RAR_SKIP}));
}

TEST_F(ExtractorDoubleTest, MissingArchiveFileTouchesNothing) {
  Extractor().ArchiveFile = (folder_.path() / "absent.rar").string();
  extractor_->Extract();
  EXPECT_EQ(Log(), "");
  EXPECT_TRUE(events_.lines.empty());
}

TEST_F(ExtractorDoubleTest, ArchiveWithoutEntries) {
  Extractor().Extract();
  EXPECT_EQ(Log(), "open setcallback header close");
  EXPECT_EQ(events_.lines, (Lines{"opening", "opened", "closed"}));
}

// A failing extraction of the second of three entries: its message, if it has one, then the
// third entry is never read and the archive is closed.
TEST_F(ExtractorDoubleTest, FailedExtractionEndsTheRun) {
  const struct {
    int result;
    const char* message;  // null: none
  } cases[] = {
      {12,
       "donn\xE9"
       "es corrompues"},
      {13,
       "Archive d\xE9"
       "fectueuse"},
      {14, "format inconnu"},
      {15, "Volumn-Error"},
      {16,
       "Erreur \xE0 la cr\xE9"
       "ation du fichier"},
      {17, "Erreur \xE0 la fermeture du fichier"},
      {18, "Erreur de lecture"},
      {19,
       "Erreur d'\xE9"
       "criture"},
      {21, nullptr},
      {1, nullptr},
      {-1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    double_.script().log[0] = '\0';
    events_.lines.clear();
    Script({0, 0, 0}, {0, c.result});
    Extractor().Extract();
    EXPECT_EQ(Log(), "open setcallback header process header process close");
    Lines expectedLines = {"opening", "opened"};
    if (c.message) expectedLines.push_back("error " + std::to_string(c.result) + " " + c.message);
    expectedLines.push_back("closed");
    EXPECT_EQ(events_.lines, expectedLines);
  }
}

// The library's error state is sticky, so a failing header read ends the run; only a broken
// header (12) has a message.
TEST_F(ExtractorDoubleTest, FailedHeaderReadEndsTheRun) {
  const struct {
    int result;
    const char* message;
  } cases[] = {{12, "Ent\xEAte de fichier corrompu"}, {22, nullptr}, {15, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    double_.script().log[0] = '\0';
    events_.lines.clear();
    Script({0, c.result, 0});
    Extractor().Extract();
    EXPECT_EQ(Log(), "open setcallback header process header close");
    Lines expectedLines = {"opening", "opened"};
    if (c.message) expectedLines.push_back("error " + std::to_string(c.result) + " " + c.message);
    expectedLines.push_back("closed");
    EXPECT_EQ(events_.lines, expectedLines);
  }
}

TEST_F(ExtractorDoubleTest, CloseFailureIsReportedBeforeClosed) {
  Script({0});
  double_.script().closeResult = 17;
  Extractor().Extract();
  EXPECT_EQ(events_.lines,
            (Lines{"opening", "opened", "error 17 Erreur lors de la fermeture", "closed"}));

  events_.lines.clear();
  double_.script().closeResult = 12;  // no other close result has a message
  extractor_->Extract();
  EXPECT_EQ(events_.lines, (Lines{"opening", "opened", "closed"}));
}

// Comment states other than "none" and "present" keep the previous archive's comment and do
// not stop the run.
TEST_F(ExtractorDoubleTest, CommentStates) {
  TestDoubleScript& s = double_.script();
  s.commentState = 1;
  std::strcpy(s.comment, "Bienvenue\nsur le serveur");
  Script({0});
  Extractor().Extract();
  EXPECT_EQ(extractor_->Comment, "Bienvenue\nsur le serveur");
  EXPECT_EQ(extractor_->CommentLength, 24);
  EXPECT_EQ(events_.lines,
            (Lines{"opening", "opened", "comment Bienvenue\nsur le serveur", "closed"}));

  const struct {
    unsigned int state;
    const char* message;
  } cases[] = {{11, "M\xE9moire insuffisante"},
               {12,
                "donn\xE9"
                "es corrompues"},
               {14, "format inconnu"},
               {20, "buffer trop petit"},
               {7, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    s.log[0] = '\0';
    events_.lines.clear();
    s.commentState = c.state;
    extractor_->Extract();
    EXPECT_EQ(extractor_->Comment, "Bienvenue\nsur le serveur");
    EXPECT_EQ(extractor_->CommentLength, 24);
    Lines expectedLines = {"opening", "opened"};
    if (c.message) expectedLines.push_back("error " + std::to_string(c.state) + " " + c.message);
    expectedLines.push_back("closed");
    EXPECT_EQ(events_.lines, expectedLines);
    EXPECT_EQ(Log(), "open setcallback header process header close");
  }

  events_.lines.clear();
  s.commentState = 0;
  extractor_->Extract();
  EXPECT_EQ(extractor_->Comment, "");
  EXPECT_EQ(extractor_->CommentLength, 0);
  EXPECT_EQ(events_.lines, (Lines{"opening", "opened", "closed"}));
}

// A failed open makes no call with the null handle and reports neither opened nor closed.
TEST_F(ExtractorDoubleTest, FailedOpenEndsTheRunAtOnce) {
  const struct {
    unsigned int result;
    const char* message;
  } cases[] = {{13,
                "Archive d\xE9"
                "fectueuse"},
               {11, "M\xE9moire insuffisante"},
               {22, "Erreur d'ouverture"},
               {0, "Erreur d'ouverture"}};
  double_.script().openFails = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    double_.script().log[0] = '\0';
    events_.lines.clear();
    double_.script().openResult = c.result;
    Extractor().Extract();
    EXPECT_EQ(Log(), "open");
    EXPECT_EQ(events_.lines,
              (Lines{"opening", "error " + std::to_string(c.result) + " " + c.message}));
  }
}

// The library's questions reach the extractor's hooks through the registered callback.
TEST_F(ExtractorDoubleTest, PasswordQuestionDuringExtraction) {
  TestDoubleScript& s = double_.script();
  Script({0, 0}, {22});
  s.callbackCount = 1;
  s.callbacks[0] = {1, unrar::UCM_NEEDPASSWORD, 8, "XXXXXXXXXXXX", 99};
  Extractor().OnPassword = [](TUnRarArchive&, std::string& password) { password = "0123456789"; };
  extractor_->Extract();
  EXPECT_EQ(Log(), "open setcallback header process callback close");
  EXPECT_EQ(s.callbacks[0].answer, 0);
  EXPECT_EQ(std::string(s.callbacks[0].buffer, 10), std::string("0123456\0XX", 10));
  EXPECT_EQ(events_.lines, (Lines{"opening", "opened", expected::kPasswordUsedStatus, "closed"}));
}

TEST_F(ExtractorDoubleTest, MissingVolumeWithoutHookEndsTheLibrarysOperation) {
  TestDoubleScript& s = double_.script();
  Script({0}, {15});
  s.callbackCount = 1;
  s.callbacks[0] = {1, unrar::UCM_CHANGEVOLUME, unrar::RAR_VOL_ASK, "update.part2.rar", 99};
  Extractor().Extract();
  EXPECT_EQ(s.callbacks[0].answer, -1);
  EXPECT_STREQ(s.callbacks[0].buffer, "update.part2.rar");
  EXPECT_EQ(events_.lines, (Lines{"opening", "opened", "error 15 Volumn-Error", "closed"}));
}

// An exception from a hook leaves Extract only after the archive is closed; one thrown inside
// the library's callback never unwinds through the library, which is told to end instead.
TEST_F(ExtractorDoubleTest, HookExceptionPassesOutAfterTheClose) {
  const struct {
    const char* name;
    std::function<void(ExtractorDoubleTest&)> arrange;
    const char* log;
  } cases[] = {
      {"status opened",
       [](ExtractorDoubleTest& t) {
         t.Script({0});
         t.Extractor().OnArchiveStatus = [](TUnRarArchive&, const std::string&, TUnRarStatus s) {
           if (s == usOpened) throw std::runtime_error("hook");
         };
       },
       "open close"},
      {"error during extraction",
       [](ExtractorDoubleTest& t) {
         t.Script({0, 0}, {16});
         t.Extractor().OnError = [](TUnRarArchive&, const std::string&, std::int32_t) {
           throw std::runtime_error("hook");
         };
       },
       "open setcallback header process close"},
      {"password inside the callback",
       [](ExtractorDoubleTest& t) {
         t.Script({0, 0});
         TestDoubleScript& s = t.double_.script();
         s.callbackCount = 1;
         s.callbacks[0] = {1, unrar::UCM_NEEDPASSWORD, 8, "", 99};
         t.Extractor().OnPassword = [](TUnRarArchive&, std::string&) {
           throw std::runtime_error("hook");
         };
       },
       "open setcallback header process callback close"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    double_.script() = TestDoubleScript{};
    extractor_.reset();
    events_.lines.clear();
    c.arrange(*this);
    EXPECT_THROW(extractor_->Extract(), std::runtime_error);
    EXPECT_EQ(Log(), c.log);
  }
  EXPECT_EQ(double_.script().callbacks[0].answer, -1);

  // The next run starts clean.
  double_.script() = TestDoubleScript{};
  extractor_->OnPassword = nullptr;
  Script({0});
  EXPECT_NO_THROW(extractor_->Extract());
  EXPECT_EQ(Log(), "open setcallback header process header close");
}

}  // namespace
