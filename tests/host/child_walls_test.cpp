#include "host/child_walls.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/io_uring.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "host/unique_fd.h"
#include "host/whole_transfer.h"
#include "support/temp_folder.h"

namespace rs::test {
namespace {

constexpr std::string_view IMAGE = "bytes of an image in memory";

// 0 when a call that gives -1 on failure worked, else its errno.
int outcome(long result) { return result < 0 ? errno : 0; }

int opened(const std::string& path, int flags) {
  UniqueFd fd(open(path.c_str(), flags | O_CLOEXEC, 0600));
  return fd ? 0 : errno;
}

// 0 when `fd` reads as the image from its start, else EIO or the errno.
int reads_image(int fd) {
  std::array<char, IMAGE.size()> bytes{};
  const ssize_t got = pread(fd, bytes.data(), bytes.size(), 0);
  if (got < 0) return errno;
  return std::string_view(bytes.data(), static_cast<size_t>(got)) == IMAGE ? 0 : EIO;
}

// Children made as the floppy decoder makes its own: forked, with the
// walls made before the fork and raised in the child, which then tries one
// thing and tells how it went.
class ChildWalls : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(outside_ / "SECRET") << "not for the child";
    image_.reset(memfd_create("walls-test", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    ASSERT_TRUE(image_);
    ASSERT_TRUE(write_all(image_.get(), {reinterpret_cast<const uint8_t*>(IMAGE.data()), IMAGE.size()}));
    ASSERT_EQ(fcntl(image_.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL), 0);
  }

  // What `probe` gives in a walled child; -1 when the walls could not be
  // raised or the child did not end by itself.
  static int behind_walls(int ruleset, const std::function<int()>& probe) {
    const SocketFilter filter;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return -1;
    UniqueFd reading(ends[0]);
    UniqueFd writing(ends[1]);
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
      int told = walls_raise(ruleset, filter) == 0 ? probe() : -1;
      static_cast<void>(write(writing.get(), &told, sizeof told));
      _exit(0);
    }
    writing.reset();
    int told = -1;
    const bool heard = read(reading.get(), &told, sizeof told) == static_cast<ssize_t>(sizeof told);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return heard && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? told : -1;
  }

  std::string outside(const std::string& name) const { return (outside_ / name).string(); }
  std::string image_by_path() const { return "/proc/self/fd/" + std::to_string(image_.get()); }

  TempFolder outside_;
  UniqueFd image_;
};

TEST_F(ChildWalls, NoSocketIsMadeWithLandlockOrWithout) {
  const std::function<int()> attempts[] = {
      [] { return outcome(UniqueFd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)).get()); },
      [] { return outcome(UniqueFd(socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0)).get()); },
      [] { return outcome(UniqueFd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)).get()); },
      [] {
        io_uring_params params{};
        return outcome(UniqueFd(static_cast<int>(syscall(SYS_io_uring_setup, 4, &params))).get());
      },
  };
  const UniqueFd ruleset = landlock_no_files();
  for (size_t i = 0; i < std::size(attempts); ++i) {
    EXPECT_EQ(behind_walls(ruleset.get(), attempts[i]), EACCES) << "attempt " << i << ", Landlock";
    EXPECT_EQ(behind_walls(-1, attempts[i]), EACCES) << "attempt " << i << ", the filter alone";
  }
}

TEST_F(ChildWalls, NoFileIsOpenedMadeOrRemovedByItsPath) {
  if (landlock_version() < 1) GTEST_SKIP() << "the kernel has no Landlock";
  const UniqueFd ruleset = landlock_no_files();
  ASSERT_TRUE(ruleset);
  const std::string secret = outside("SECRET");
  const std::string folder = outside_.path().string();
  const std::function<int()> refused[] = {
      [&] { return opened(secret, O_RDONLY); },
      [&] { return opened(secret, O_WRONLY); },
      [&] { return opened(outside("NEW"), O_WRONLY | O_CREAT | O_EXCL); },
      [&] { return opened(folder, O_RDONLY | O_DIRECTORY); },
      [&] { return outcome(unlink(secret.c_str())); },
      [&] { return outcome(mkdir(outside("SUB").c_str(), 0700)); },
      [&] { return outcome(rename(secret.c_str(), outside("MOVED").c_str())); },
      [&] { return outcome(truncate(secret.c_str(), 0)); },
      [] { return opened("/etc/passwd", O_RDONLY); },
      [] { return opened("/dev/null", O_WRONLY); },
      [] {
        char* const argv[] = {const_cast<char*>("/bin/true"), nullptr};
        return outcome(execve(argv[0], argv, nullptr));
      },
  };
  for (size_t i = 0; i < std::size(refused); ++i) {
    EXPECT_EQ(behind_walls(ruleset.get(), refused[i]), EACCES) << "attempt " << i;
  }
  EXPECT_EQ(read_file(secret), "not for the child");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outside_.path()), std::filesystem::directory_iterator()), 1);
}

// libdsk opens its image again by the path /proc/self/fd/N, and reads it.
TEST_F(ChildWalls, TheImageInMemoryStaysReadableByItsPathAndItsDescriptor) {
  const UniqueFd ruleset = landlock_no_files();
  const int image = image_.get();
  const std::string path = image_by_path();
  auto by_path = [&] {
    UniqueFd fd(open(path.c_str(), O_RDWR | O_CLOEXEC));
    return fd ? reads_image(fd.get()) : errno;
  };
  EXPECT_EQ(behind_walls(ruleset.get(), by_path), 0);
  EXPECT_EQ(behind_walls(ruleset.get(), [&] { return reads_image(image); }), 0);
  EXPECT_EQ(behind_walls(ruleset.get(), [&] { return outcome(write(image, "x", 1)); }), EPERM) << "the seals hold";
}

// Where the kernel has no Landlock the filter is raised alone: files are
// left as they were.
TEST_F(ChildWalls, TheFilterAloneLeavesFilesAlone) {
  const std::string secret = outside("SECRET");
  EXPECT_EQ(behind_walls(-1, [&] { return opened(secret, O_RDONLY); }), 0);
}

}  // namespace
}  // namespace rs::test
