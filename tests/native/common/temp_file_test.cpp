#include "common/temp_file.h"

#include <unistd.h>

#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace {

using vn::common::TempFile;

class TempFileTest : public ScratchDir {
 protected:
  // The names in the directory other than `keep`.
  std::vector<std::string> others(const std::string &keep) const {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir_)) {
      if (e.path().filename() != keep) names.push_back(e.path().filename());
    }
    return names;
  }
};

// Until commit the destination keeps its old content and the new one lives
// under the prefixed temporary name beside it; commit swaps it in whole.
TEST_F(TempFileTest, CommitReplacesTheDestinationWhole) {
  const fs::path dest = dir_ / "out.bin";
  write_text(dest, "old");
  TempFile tmp;
  ASSERT_TRUE(tmp.create(dest.c_str(), ".pfx-"));
  const std::string name = fs::path(tmp.path()).filename();
  EXPECT_EQ(fs::path(tmp.path()).parent_path(), dir_);
  EXPECT_EQ(name.rfind(".pfx-", 0), 0u);
  EXPECT_EQ(name.size(), 5u + 16 + 4);
  EXPECT_EQ(name.substr(name.size() - 4), ".tmp");
  ASSERT_EQ(::write(tmp.fd(), "new content", 11), 11);
  EXPECT_EQ(read_text(dest), "old");

  ASSERT_TRUE(tmp.commit());
  EXPECT_EQ(read_text(dest), "new content");
  EXPECT_TRUE(others("out.bin").empty());
}

// Whatever stops the writer before commit, or makes the rename fail, leaves
// no temporary file behind.
TEST_F(TempFileTest, NothingIsLeftBehindOnFailure) {
  const fs::path dest = dir_ / "out.bin";
  {
    TempFile abandoned;
    ASSERT_TRUE(abandoned.create(dest.c_str(), ".pfx-"));
  }
  EXPECT_TRUE(others("").empty());

  // A directory that is not empty cannot be renamed over.
  const fs::path busy = dir_ / "busy";
  fs::create_directories(busy / "inside");
  TempFile refused;
  ASSERT_TRUE(refused.create(busy.c_str(), ".pfx-"));
  EXPECT_FALSE(refused.commit());
  EXPECT_EQ(others("busy"), std::vector<std::string>{});
  EXPECT_FALSE(refused.commit()) << "a second commit has nothing to commit";

  TempFile nowhere;
  EXPECT_FALSE(nowhere.create((dir_ / "missing/out.bin").c_str(), ".pfx-"));
  EXPECT_TRUE(nowhere.path().empty());
}

// An unnamed file shows nowhere until commit, so a writer killed before it
// leaves nothing; commit puts it at a missing destination or over an
// existing one, and abandoning it leaves the directory as it was.
TEST_F(TempFileTest, UnnamedFileAppearsOnlyAtCommit) {
  for (const bool existing : {false, true}) {
    const fs::path dest = dir_ / "out.bin";
    fs::remove(dest);
    if (existing) write_text(dest, "old");
    TempFile tmp;
    ASSERT_TRUE(tmp.create(dest.c_str(), ".pfx-", TempFile::Naming::kUnnamedIfSupported));
    if (!tmp.unnamed()) GTEST_SKIP() << "the scratch file system offers no unnamed files";
    EXPECT_TRUE(tmp.path().empty());
    ASSERT_EQ(::write(tmp.fd(), "new content", 11), 11);
    EXPECT_TRUE(others(existing ? "out.bin" : "").empty()) << existing;
    ASSERT_TRUE(tmp.commit()) << existing;
    EXPECT_EQ(read_text(dest), "new content") << existing;
    EXPECT_TRUE(others("out.bin").empty()) << existing;
  }
  {
    TempFile abandoned;
    ASSERT_TRUE(abandoned.create((dir_ / "gone.bin").c_str(), ".pfx-",
                                 TempFile::Naming::kUnnamedIfSupported));
    ASSERT_EQ(::write(abandoned.fd(), "x", 1), 1);
  }
  EXPECT_TRUE(others("out.bin").empty());
}

}  // namespace
