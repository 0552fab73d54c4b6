// A system directory with USERS.BBS and, when wanted, SUSERS.BBS, for the user tests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "bbs/state.hpp"
#include "callers/caller_file.hpp"
#include "callers/caller_screen.hpp"
#include "fixture/users.hpp"
#include "fixture/writer.hpp"
#include "support/screen_test.hpp"
#include "users/user_file.hpp"
#include "users/user_screen.hpp"

namespace users_test {

// A user named `name` whose every field differs from the defaults.
inline fixture::UserSpec User(const std::string& name, std::int16_t extIndex = -1) {
  fixture::UserSpec user;
  user.UserName = name;
  user.Domicile = "Harbour Town";
  user.Password = "hoot5";
  user.DataNumber = "555-0101";
  user.VoiceNumber = "555-0199 ext 12";
  user.ExtIndex = extIndex;
  user.ReservedFill = 0x40;
  return user;
}

inline std::vector<fixture::UserSpec> Numbered(int count, const std::string& prefix = "Filler ") {
  std::vector<fixture::UserSpec> users;
  for (int i = 1; i <= count; ++i) users.push_back(User(prefix + std::to_string(i)));
  return users;
}

class UserBaseTest : public support::ConsoleTest {
 protected:
  void SetUp() override {
    support::ConsoleTest::SetUp();
    Directory = fixture::TempDirectory("users");
    bbs::SystemDirectory = Directory + "/";
    bbs::UserBasePresent = true;
    bbs::ExtUserBasePresent = false;
    bbs::NewUserLevel = 10;
    callers::MarqueeText = "Harbour Lights BBS - Mara Quill" + std::string(7, ' ');
  }
  void TearDown() override { std::filesystem::remove_all(Directory); }

  std::string UsersFile() const { return Directory + "/USERS.BBS"; }
  std::string ExtFile() const { return Directory + "/SUSERS.BBS"; }

  void WriteUsers(const std::vector<fixture::UserSpec>& users) const {
    fixture::WriteFile(UsersFile(), fixture::UserFileBytes(users));
  }
  // Writes SUSERS.BBS and marks the extended user base present.
  void WriteExts(const std::vector<fixture::UserExtSpec>& exts) const {
    fixture::WriteFile(ExtFile(), fixture::UserExtFileBytes(exts));
    bbs::ExtUserBasePresent = true;
  }

  // Puts the caller on list row `row` (CallerTable slot 16 - row).
  static void PutCaller(int row, const std::string& name) {
    callers::CallerTable[static_cast<std::size_t>(16 - row)].Name = name;
  }

  std::string Directory;
};

}  // namespace users_test
