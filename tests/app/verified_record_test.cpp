// The record of verified files: what it trusts, and that a damaged one is no record.
#include "app/verified_record.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "os/file_stamp.h"
#include "os/sibling_names.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// A digest of one repeated byte; different fills stand for different contents.
util::Sha256Digest Digest(std::uint8_t fill) {
  util::Sha256Digest digest{};
  digest.fill(fill);
  return digest;
}

// Equal times give equal stamps, as the size, volume and id are fixed. The change time follows the
// modification time, so one argument sets the age.
os::FileStamp Stamp(std::int64_t modified) {
  os::FileStamp stamp;
  stamp.size = 1234;
  stamp.modified = modified;
  stamp.changed = modified;
  stamp.volume = 7;
  stamp.id = 99;
  return stamp;
}

// File times are counted in the file clock's own units, so every age below is a multiple of this.
const std::int64_t kSecond = os::FileClockSecond();
const std::int64_t kNow = 1000000 * kSecond;
// A name with a space and GBK letters, as local names may be.
const std::string kName = "maps\\\xB5\xD8 \xCD\xBC.pak";

TEST(VerifiedRecord, TrustsOnlyAnUnchangedStampOlderThanTheRecord) {
  app::VerifiedRecord record;
  record.Remember(kName, Stamp(kNow - 60 * kSecond), Digest(1));
  record.Remember("fresh.pak", Stamp(kNow - 1 * kSecond), Digest(2), /*placed=*/true);
  record.RememberPart(kName, "0123456789abcdef", "\"etag with spaces\"");
  record.RememberArchive("maps.rar", Digest(3),
                         {{"maps/town map.txt", Stamp(kNow - 60 * kSecond), std::nullopt},
                          {"\xE6\xB8\xB8.txt", Stamp(kNow + 86400 * kSecond), Digest(5)}});
  const app::VerifiedRecord read = app::VerifiedRecord::Parse(record.Text(kNow));

  EXPECT_EQ(read.AppliedArchive("maps.rar", Digest(4)), nullptr) << "another content";
  const auto* placed = read.AppliedArchive("maps.rar", Digest(3));
  ASSERT_NE(placed, nullptr);
  ASSERT_EQ(placed->size(), 2u);
  EXPECT_EQ((*placed)[1].path, "\xE6\xB8\xB8.txt");
  // A placed file without its digest is written as records before digests were kept: both
  // forms read back.
  EXPECT_EQ((*placed)[0].digest, std::nullopt);
  EXPECT_EQ((*placed)[1].digest, Digest(5));
  using Standing = app::VerifiedRecord::Standing;
  EXPECT_EQ(read.Compare((*placed)[0].stamp, Stamp(kNow - 60 * kSecond)), Standing::Unchanged);
  // Dated a day ahead of the record: only its content can tell.
  EXPECT_EQ(read.Compare((*placed)[1].stamp, Stamp(kNow + 86400 * kSecond)), Standing::Recent);
  EXPECT_EQ(read.Compare((*placed)[1].stamp, Stamp(kNow)), Standing::Changed);

  // A file another line placed is found by its stamp, whatever its name; one only found with
  // its digest is not.
  EXPECT_EQ(read.RecordedWithStamp(Stamp(kNow - 1 * kSecond)), Digest(2));
  EXPECT_EQ(read.RecordedWithStamp(Stamp(kNow - 60 * kSecond)), std::nullopt);
  EXPECT_EQ(read.RecordedWithStamp(Stamp(kNow - 2 * kSecond)), std::nullopt);

  EXPECT_EQ(read.Known(kName, Stamp(kNow - 60 * kSecond)), Digest(1));
  EXPECT_EQ(read.PartValidator(kName, "0123456789abcdef"), "\"etag with spaces\"");
  EXPECT_EQ(read.PartValidator(kName, "fedcba9876543210"), "") << "a part of other content";
  // Within the clock's step of the record a file may have changed without its stamp showing.
  EXPECT_FALSE(read.Known("fresh.pak", Stamp(kNow - 1 * kSecond)));
  // Any field that differs: the file is read again.
  for (int field = 0; field < 5; ++field) {
    os::FileStamp stamp = Stamp(kNow - 60 * kSecond);
    switch (field) {
      case 0:
        stamp.size += 1;
        break;
      case 1:
        stamp.modified += 1;
        break;
      case 2:
        stamp.changed += 1;
        break;
      case 3:
        stamp.volume += 1;
        break;
      default:
        stamp.id += 1;
        break;
    }
    EXPECT_FALSE(read.Known(kName, stamp)) << "field " << field;
  }
  EXPECT_FALSE(read.Known("other.pak", Stamp(kNow - 60 * kSecond)));
  // A record held only in memory, never saved, trusts nothing.
  EXPECT_FALSE(record.Known(kName, Stamp(kNow - 60 * kSecond)));
}

// The record stays as large as the list: files, parts and archives of names it no longer
// has go; the names are given in the list's order, not the record's.
TEST(VerifiedRecord, KeepsOnlyWhatConcernsListedNames) {
  const std::string names[] = {"a.pak", "b.pak", "c.pak", kName};
  app::VerifiedRecord record;
  for (const std::string& name : names) {
    record.Remember(name, Stamp(kNow - 60 * kSecond), Digest(1));
    record.RememberPart(name, "0123456789abcdef", "v");
    record.RememberArchive(name, Digest(2), {});
  }
  app::VerifiedRecord read = app::VerifiedRecord::Parse(record.Text(kNow));
  // "a.pa" is only the beginning of "a.pak" and must not keep it, as names have to match in full.
  // A listed name without a record is simply passed over.
  read.KeepOnly({"c.pak", kName, "a.pa", "unrecorded.pak"});
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const bool kept = name == "c.pak" || name == kName;
    EXPECT_EQ(read.Known(name, Stamp(kNow - 60 * kSecond)).has_value(), kept);
    EXPECT_EQ(read.PartValidator(name, "0123456789abcdef"), kept ? "v" : "");
    EXPECT_EQ(read.AppliedArchive(name, Digest(2)) != nullptr, kept);
  }
  // An empty list keeps nothing, which also shows that no part or archive is left behind.
  read.KeepOnly({});
  EXPECT_TRUE(read.Empty());
}

// Only a file the updater wrote itself counts as placed by it, and it stays so while it is found
// unchanged; a file found with its digest, or changed since, does not.
TEST(VerifiedRecord, TellsAFileItPlacedFromOneItFound) {
  app::VerifiedRecord record;
  record.Remember("placed.pak", Stamp(kNow - 60 * kSecond), Digest(1), /*placed=*/true);
  record.Remember("found.pak", Stamp(kNow - 60 * kSecond), Digest(2));
  record.Remember("checked again.pak", Stamp(kNow - 60 * kSecond), Digest(3), true);
  record.Remember("checked again.pak", Stamp(kNow - 60 * kSecond), Digest(3));
  record.Remember("changed.pak", Stamp(kNow - 60 * kSecond), Digest(4), true);
  record.Remember("changed.pak", Stamp(kNow - 30 * kSecond), Digest(4));
  const app::VerifiedRecord read = app::VerifiedRecord::Parse(record.Text(kNow));
  ASSERT_TRUE(read.Placed("placed.pak"));
  EXPECT_EQ(read.Placed("placed.pak")->digest, Digest(1));
  EXPECT_EQ(read.Placed("placed.pak")->stamp, Stamp(kNow - 60 * kSecond));
  EXPECT_TRUE(read.Placed("checked again.pak"));
  EXPECT_FALSE(read.Placed("found.pak"));
  EXPECT_FALSE(read.Placed("changed.pak"));
  EXPECT_EQ(read.Known("found.pak", Stamp(kNow - 60 * kSecond)), Digest(2));
  EXPECT_FALSE(record.Placed("placed.pak")) << "a record never saved trusts nothing";
}

TEST(VerifiedRecord, ADamagedRecordIsNoRecord) {
  app::VerifiedRecord record;
  record.Remember(kName, Stamp(kNow - 60 * kSecond), Digest(1));
  record.Remember("b.pak", Stamp(kNow - 60 * kSecond), Digest(2));
  const std::string text = record.Text(kNow);
  // The undamaged text must parse, or the cases below would pass for the wrong reason.
  ASSERT_FALSE(app::VerifiedRecord::Parse(text).Empty());

  std::string flipped = text;
  // The changed letter leaves a well-formed name, so only a check over the content can tell that
  // the text was altered.
  flipped[text.find("b.pak")] = 'c';
  const std::string cases[] = {
      "",
      text.substr(0, text.size() - 1),
      text.substr(0, text.find("b.pak")),
      text.substr(text.find('\n') + 1),
      flipped,
      "end " + std::string(64, '0') + "\n",
      std::string(5000, '\xFF'),
      std::string("\0\0\0\n", 4),
  };
  for (const std::string& damaged : cases) {
    // One damaged spot drops the whole record, including entries before it that are still
    // readable. The loss costs only a new reading of the files.
    EXPECT_TRUE(app::VerifiedRecord::Parse(damaged).Empty()) << damaged.substr(0, 40);
  }
}

TEST(VerifiedRecord, OnlyAPlainFileIsReadAndALinkIsReplacedNotFollowed) {
  test_support::TempFolder folder;
  app::VerifiedRecord record;
  record.Remember("a.pak", Stamp(kNow - 60 * kSecond), Digest(1));

  EXPECT_TRUE(app::LoadRecord(folder / "missing.dat").Empty());
  fs::create_directory(folder.path() / "folder.dat");
  EXPECT_TRUE(app::LoadRecord(folder / "folder.dat").Empty());
  // A folder in the way is set aside, whole, and the record takes its name.
  folder.Write("folder.dat/inside", "kept");
  app::SaveRecord(folder / "folder.dat", record);
  EXPECT_FALSE(app::LoadRecord(folder / "folder.dat").Empty());
  EXPECT_EQ(folder.Read(std::string("folder.dat") + os::kMovedAsideEnding + "/inside"), "kept");

  app::SaveRecord(folder / "record.dat", record);
  EXPECT_FALSE(app::LoadRecord(folder / "record.dat").Empty());

#ifndef _WIN32
  folder.Write("elsewhere.txt", "kept");
  fs::create_symlink(folder.path() / "elsewhere.txt", folder.path() / "link.dat");
  EXPECT_TRUE(app::LoadRecord(folder / "link.dat").Empty());
  app::SaveRecord(folder / "link.dat", record);
  EXPECT_EQ(folder.Read("elsewhere.txt"), "kept");
  EXPECT_FALSE(fs::is_symlink(folder.path() / "link.dat"));

  // A second name of a file elsewhere is never read as the record, and a FIFO never waited on.
  app::SaveRecord(folder / "elsewhere.txt", record);
  fs::create_hard_link(folder.path() / "elsewhere.txt", folder.path() / "second.dat");
  EXPECT_TRUE(app::LoadRecord(folder / "second.dat").Empty());
  ASSERT_EQ(mkfifo((folder.path() / "fifo.dat").c_str(), 0600), 0);
  EXPECT_TRUE(app::LoadRecord(folder / "fifo.dat").Empty());
  app::SaveRecord(folder / "fifo.dat", record);
  EXPECT_FALSE(app::LoadRecord(folder / "fifo.dat").Empty());
#endif
}

}  // namespace
