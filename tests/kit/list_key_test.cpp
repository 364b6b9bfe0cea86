// The kit's signing of lists, and how it tells the list line from the others.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "kit/list_key.h"
#include "kit/list_publish.h"
#include "list/list_signature.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(KitListKey, SignedListsPassTheUpdatersCheckAndSigningAgainReplacesTheLine) {
  test_support::TempFolder folder("kit-key-");
  const kit::SigningKey key = kit::SigningKey::Generate(folder.path() / "list.key");
#ifndef _WIN32  // Windows keeps no such mode bits
  EXPECT_EQ((fs::status(folder.path() / "list.key").permissions() & fs::perms::all),
            fs::perms::owner_read | fs::perms::owner_write);
#endif
  EXPECT_THROW(kit::SigningKey::Generate(folder.path() / "list.key"), std::runtime_error);
  const kit::SigningKey reread = kit::SigningKey::Read(folder.path() / "list.key");
  EXPECT_EQ(reread.PublicKeyHex(), key.PublicKeyHex());
  EXPECT_EQ(list::ListKeyFromHex(key.PublicKeyHex()), key.PublicKey());

  for (const std::string list : {"1,a,a.dat\r\n", "1,a,a.dat", "1,a,a.dat\n;c\n", ""}) {
    SCOPED_TRACE(list);
    const std::string once = kit::SignedList(list, key);
    EXPECT_EQ(list::CheckSignature(once, key.PublicKey()), list::SignatureCheck::Valid);
    EXPECT_EQ(kit::SignedList(once, key), once) << "signing again replaces the line";
    EXPECT_EQ(once.substr(once.size() - 2), "\r\n");
  }
  EXPECT_THROW(kit::SignedList(";sig:ed25519:00\r\n1,a,a.dat\r\n", key), std::runtime_error)
      << "a signature line that is not the last is the operator's to sort out";
}

TEST(KitListKey, TheListLineIsTheOneNamingTheListAsPlayersSystemsCompareNames) {
  EXPECT_EQ(kit::ListLocalName(), "Didazuz/UpFileList.txt");
  for (const char* name : {"Didazuz/UpFileList.txt", "Didazuz\\UpFileList.txt",
                           ".\\Didazuz\\UpFileList.txt", "./didazuz//upfilelist.TXT"}) {
    EXPECT_TRUE(kit::NamesTheList(name)) << name;
  }
  for (const char* name :
       {"UpFileList.txt", "Didazuz/UpFileList.txt.bak", "x/Didazuz/UpFileList.txt"}) {
    EXPECT_FALSE(kit::NamesTheList(name)) << name;
  }
}

}  // namespace
