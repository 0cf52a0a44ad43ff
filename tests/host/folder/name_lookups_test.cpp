#include "host/folder/name_lookups.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <span>
#include <string>
#include <vector>

#include "host/unique_fd.h"
#include "support/host_tree.h"

namespace rs::test {
namespace {

// A folder of every kind of name a listing meets: plain files, some with a
// DOS attribute, folders, links (to a file inside and one outside), a pipe, and
// names gone by the time they are looked up.
struct MixedFolder {
  HostTree tree;
  UniqueFd fd;
  dev_t device = 0;
  std::vector<std::string> names;
  bool attributes_kept = true;

  explicit MixedFolder(size_t count) {
    for (size_t i = 0; i < count; ++i) {
      const std::string name = "N" + std::to_string(1000 + i);
      switch (i % 6) {
        case 0:
        case 1:
          tree.write(name, std::vector<uint8_t>(i, 0x90));
          if (i % 12 == 1 && setxattr(tree.path(name).c_str(), DOS_ATTRIB_XATTR, "0x22", 5, 0) != 0) {
            attributes_kept = false;
          }
          break;
        case 2: tree.folder(name); break;
        case 3: tree.link(name, i % 12 == 3 ? "N1000" : "/etc/hostname"); break;
        case 4: EXPECT_EQ(mkfifo(tree.path(name).c_str(), 0644), 0); break;
        default: break;  // never made: the name is missing
      }
      names.push_back(name);
    }
    fd = UniqueFd(::open(tree.root().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    EXPECT_EQ(fstat(fd.get(), &st), 0);
    device = st.st_dev;
  }
};

void expect_same(const NameStatus& got, const NameStatus& want, const std::string& name) {
  EXPECT_EQ(got.status_error, want.status_error) << name;
  EXPECT_EQ(got.st.st_ino, want.st.st_ino) << name;
  EXPECT_EQ(got.st.st_mode, want.st.st_mode) << name;
  EXPECT_EQ(got.st.st_size, want.st.st_size) << name;
  EXPECT_EQ(got.attribute_asked, want.attribute_asked) << name;
  EXPECT_EQ(got.attribute_length, want.attribute_length) << name;
  EXPECT_EQ(got.attribute_error, want.attribute_error) << name;
  EXPECT_EQ(got.attribute, want.attribute) << name;
}

// Each name's answers are those of its own status call and attribute
// look-up, whoever makes them: a link is stated itself, not followed, and
// only a file or a folder is asked for its attribute.
TEST(NameLookups, AnswerAsTheCallsMadeOneByOne) {
  MixedFolder folder(60);
  std::vector<NameStatus> one_by_one(folder.names.size());
  for (size_t i = 0; i < folder.names.size(); ++i) {
    name_status_look_up(folder.fd.get(), folder.device, folder.names[i], {}, one_by_one[i]);
    const NameStatus& answer = one_by_one[i];
    struct stat st {};
    const int stated = fstatat(folder.fd.get(), folder.names[i].c_str(), &st, AT_SYMLINK_NOFOLLOW);
    EXPECT_EQ(answer.status_error, stated == 0 ? 0 : errno) << folder.names[i];
    if (stated != 0) continue;
    EXPECT_EQ(answer.st.st_ino, st.st_ino);
    EXPECT_EQ(answer.attribute_asked, S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) << folder.names[i];
  }
  EXPECT_EQ(one_by_one[5].status_error, ENOENT);
  EXPECT_TRUE(S_ISLNK(one_by_one[3].st.st_mode));
  if (folder.attributes_kept) {
    EXPECT_EQ(one_by_one[1].attribute_length, 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(one_by_one[1].attribute.data())), "0x22");
    EXPECT_EQ(one_by_one[0].attribute_error, ENODATA);
  }

  for (const size_t helpers : {size_t{0}, size_t{1}, NameLookups::HELPERS_MOST}) {
    NameLookups lookups(helpers);
    std::vector<NameStatus> shared;
    lookups.look_up(folder.fd.get(), folder.device, folder.names, {}, shared);
    ASSERT_EQ(shared.size(), folder.names.size());
    for (size_t i = 0; i < shared.size(); ++i) expect_same(shared[i], one_by_one[i], folder.names[i]);
  }
}

// Batch after batch of every size, some below the size that is shared, go
// to the same helpers; each gets its own answers, and none is left half done.
TEST(NameLookups, BatchAfterBatchEachGetsItsOwnAnswers) {
  MixedFolder folder(120);
  std::vector<NameStatus> want(folder.names.size());
  for (size_t i = 0; i < folder.names.size(); ++i) {
    name_status_look_up(folder.fd.get(), folder.device, folder.names[i], {}, want[i]);
  }
  NameLookups lookups(NameLookups::HELPERS_MOST);
  ASSERT_EQ(lookups.helpers(), NameLookups::HELPERS_MOST);
  std::vector<NameStatus> got;
  for (size_t round = 0; round < 200; ++round) {
    const size_t from = round * 7 % folder.names.size();
    const size_t count = std::min(folder.names.size() - from, round % 90);
    const std::span<const std::string> names(folder.names.data() + from, count);
    lookups.look_up(folder.fd.get(), folder.device, names, {}, got);
    ASSERT_EQ(got.size(), count);
    for (size_t i = 0; i < count; ++i) expect_same(got[i], want[from + i], folder.names[from + i]);
  }
}

// A file system known to keep no user attributes is not asked.
TEST(NameLookups, ADeviceWithoutUserAttributesIsNotAsked) {
  MixedFolder folder(40);
  NameLookups lookups(NameLookups::HELPERS_MOST);
  std::vector<NameStatus> got;
  const std::vector<dev_t> without = {folder.device};
  lookups.look_up(folder.fd.get(), folder.device, folder.names, without, got);
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_FALSE(got[i].attribute_asked) << folder.names[i];
    if (i % 6 < 3) {
      EXPECT_EQ(got[i].status_error, 0) << folder.names[i];
    }
  }
}

}  // namespace
}  // namespace rs::test
