/*
 * Checks make_parent_dirs in a scratch directory. It should create every directory before the last
 * path component, read a doubled '/' as one separator and a single trailing '/' as ending the last
 * directory's name, and never create the last component itself. New directories take their mode
 * from the umask, and a file in the way, an empty path or a null pointer must pass without a
 * crash.
 */
#include "common/make_parent_dirs.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace {

using vn::common::make_parent_dirs;

class MakeParentDirs : public ScratchDir {};

TEST_F(MakeParentDirs, CreatesEveryParentButNeverTheLastComponent) {
  struct Case {
    std::string rel;
    std::vector<std::string> dirs, absent;
  } cases[] = {
      {"a/b/c/file", {"a", "a/b", "a/b/c"}, {"a/b/c/file"}},
      {"d/e/", {"d"}, {"d/e"}},  // one trailing '/' names the last directory
      {"f//g/file", {"f", "f/g"}, {"f/g/file"}},
      {"file", {}, {"file"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.rel);
    make_parent_dirs((dir_ / c.rel).c_str());
    for (const auto &d : c.dirs) EXPECT_TRUE(fs::is_directory(dir_ / d)) << d;
    for (const auto &a : c.absent) EXPECT_FALSE(fs::exists(dir_ / a)) << a;
  }
}

TEST_F(MakeParentDirs, ModeFollowsUmaskAndObstaclesPassSilently) {
  // Mask 022 strips group and others write, so 0777 becomes 0755; the old mask is put back before
  // anything else runs.
  const mode_t old = ::umask(022);
  make_parent_dirs((dir_ / "m/x").c_str());
  ::umask(old);
  EXPECT_EQ(fs::status(dir_ / "m").permissions(),
            fs::perms::all & ~(fs::perms::group_write | fs::perms::others_write));

  write_text(dir_ / "plain", "x");
  make_parent_dirs((dir_ / "plain/sub/x").c_str());
  EXPECT_TRUE(fs::is_regular_file(dir_ / "plain"));
  make_parent_dirs("");
  make_parent_dirs(nullptr);
}

}  // namespace
