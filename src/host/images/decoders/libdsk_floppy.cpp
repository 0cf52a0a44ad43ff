#include "host/images/decoders/libdsk_floppy.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>
#include <vector>

// libdsk.h uses size_t without including its header.
#include <libdsk.h>

#include "host/child_walls.h"
#include "host/images/decoders/teledisk_expand.h"
#include "host/unique_fd.h"
#include "host/whole_transfer.h"

#if defined(__SANITIZE_ADDRESS__)
#define RETROSCAN_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RETROSCAN_SANITIZED 1
#endif
#endif
#ifdef RETROSCAN_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

namespace rs {

namespace {

constexpr uint8_t DECODED = 0;
constexpr uint8_t REFUSED = 1;
constexpr uint8_t SECTOR_GOOD = 0;
constexpr uint8_t SECTOR_UNREADABLE = 1;
constexpr unsigned MOST_HEADS = 2;
constexpr unsigned MOST_SECTORS_PER_TRACK = 63;
constexpr unsigned MOST_CYLINDERS = 255;
constexpr dsk_psect_t PC_FIRST_SECTOR = 1;
constexpr rlim_t CHILD_CPU_SECONDS = 30;
[[maybe_unused]] constexpr rlim_t CHILD_ADDRESS_SPACE = rlim_t{1} << 30;
constexpr int IMAGE_FD = 3;
constexpr int ANSWER_FD = 4;

// What the child tells: a status byte; then either the reason (the rest of
// the answer) or the geometry (cylinders as two bytes, heads, sectors a
// track) and every sector in order, each a mark byte and its 512 bytes.
void answer_refusal(const std::string& reason) {
  std::vector<uint8_t> answer{REFUSED};
  answer.insert(answer.end(), reason.begin(), reason.end());
  static_cast<void>(write_all(ANSWER_FD, answer));
}

std::string libdsk_words(dsk_err_t error) {
  const char* words = dsk_strerror(error);
  return words ? words : "error " + std::to_string(error);
}

bool geometry_usable(const DSK_GEOMETRY& g, std::string& reason) {
  if (g.dg_secsize != SECTOR_BYTES) {
    reason = "its sectors are " + std::to_string(g.dg_secsize) + " bytes, not the PC's 512";
    return false;
  }
  const uint64_t bytes = uint64_t{g.dg_cylinders} * g.dg_heads * g.dg_sectors * SECTOR_BYTES;
  if (g.dg_heads == 0 || g.dg_heads > MOST_HEADS || g.dg_sectors == 0 || g.dg_sectors > MOST_SECTORS_PER_TRACK ||
      g.dg_cylinders == 0 || g.dg_cylinders > MOST_CYLINDERS || bytes > FLOPPY_MOST_BYTES) {
    reason = "no floppy geometry (" + std::to_string(g.dg_cylinders) + " cylinders, " + std::to_string(g.dg_heads) +
             " heads, " + std::to_string(g.dg_sectors) + " sectors a track)";
    return false;
  }
  return true;
}

// Runs in the child: decodes the image and answers.
void decode_and_answer(const char* driver) {
  DSK_PDRIVER drive = nullptr;
  const std::string path = "/proc/self/fd/" + std::to_string(IMAGE_FD);
  dsk_err_t error = dsk_open(&drive, path.c_str(), driver, nullptr);
  if (error != DSK_ERR_OK) {
    answer_refusal("libdsk cannot read it: " + libdsk_words(error));
    return;
  }
  DSK_GEOMETRY g{};
  error = dsk_getgeom(drive, &g);
  std::string reason;
  if (error != DSK_ERR_OK) {
    answer_refusal("libdsk finds no geometry in it: " + libdsk_words(error));
    return;
  }
  if (!geometry_usable(g, reason)) {
    answer_refusal(reason);
    return;
  }
  // A PC floppy numbers the sectors of a track from 1. libdsk's probe takes
  // the lowest number it finds on the first track, so a first sector the
  // image marks unreadable would shift every sector of the disk by one.
  g.dg_secbase = PC_FIRST_SECTOR;
  std::vector<uint8_t> answer{DECODED, static_cast<uint8_t>(g.dg_cylinders), static_cast<uint8_t>(g.dg_cylinders >> 8),
                              static_cast<uint8_t>(g.dg_heads), static_cast<uint8_t>(g.dg_sectors)};
  std::vector<uint8_t> sector(SECTOR_BYTES);
  for (dsk_pcyl_t c = 0; c < g.dg_cylinders; ++c) {
    for (dsk_phead_t h = 0; h < g.dg_heads; ++h) {
      for (dsk_psect_t s = 0; s < g.dg_sectors; ++s) {
        std::fill(sector.begin(), sector.end(), 0);
        const bool read = dsk_pread(drive, &g, sector.data(), c, h, s + g.dg_secbase) == DSK_ERR_OK;
        answer.push_back(read ? SECTOR_GOOD : SECTOR_UNREADABLE);
        answer.insert(answer.end(), sector.begin(), sector.end());
      }
    }
  }
  static_cast<void>(write_all(ANSWER_FD, answer));
}

// The child keeps the image and its answer pipe alone, writes no file, dies
// of the signals it gets rather than running the program's handlers (and,
// built with a sanitizer, without the callback the program gave it for its
// own death: a fuzzer's would keep the input as a crash), and runs libdsk
// inside its walls: no file opened by its path, no socket made.
[[noreturn]] void run_child(int image, int answer, int ruleset, const SocketFilter& filter, const char* driver) {
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_UNBLOCK, &all, nullptr);
  for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
#ifdef RETROSCAN_SANITIZED
  __sanitizer_set_death_callback(nullptr);
#endif
  const int kept_image = fcntl(image, F_DUPFD, 10);
  const int kept_answer = fcntl(answer, F_DUPFD, 10);
  const int kept_ruleset = ruleset < 0 ? -1 : fcntl(ruleset, F_DUPFD, 10);
  const int nothing = ::open("/dev/null", O_RDWR);
  if (kept_image < 0 || kept_answer < 0 || (ruleset >= 0 && kept_ruleset < 0) || nothing < 0) _exit(1);
  for (int standard = 0; standard < 3; ++standard) dup2(nothing, standard);
  if (dup2(kept_image, IMAGE_FD) < 0 || dup2(kept_answer, ANSWER_FD) < 0) _exit(1);
  const rlimit no_files{0, 0};
  const rlimit cpu{CHILD_CPU_SECONDS, CHILD_CPU_SECONDS};
  setrlimit(RLIMIT_FSIZE, &no_files);
  setrlimit(RLIMIT_CORE, &no_files);
  setrlimit(RLIMIT_CPU, &cpu);
#ifndef RETROSCAN_SANITIZED
  const rlimit memory{CHILD_ADDRESS_SPACE, CHILD_ADDRESS_SPACE};
  setrlimit(RLIMIT_AS, &memory);
#endif
  const int walled = walls_raise(kept_ruleset, filter);
  close_range(ANSWER_FD + 1, ~0U, 0);
  if (walled != 0) {
    answer_refusal(std::string("libdsk cannot be walled in: ") + std::strerror(walled));
    _exit(1);
  }
  decode_and_answer(driver);
  _exit(0);
}

// The image as libdsk is given it: in memory, sealed against any change.
UniqueFd sealed_copy(const std::vector<uint8_t>& bytes, std::string& error) {
  UniqueFd copy(memfd_create("retroscan-floppy", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!copy || !write_all(copy.get(), bytes) ||
      fcntl(copy.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    error = std::string("no copy of it can be made in memory: ") + std::strerror(errno);
    return UniqueFd();
  }
  return copy;
}

std::vector<uint8_t> read_answer(int from, size_t most) {
  std::vector<uint8_t> answer;
  std::vector<uint8_t> piece(1 << 16);
  for (;;) {
    const ssize_t got = ::read(from, piece.data(), piece.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return answer;
    answer.insert(answer.end(), piece.begin(), piece.begin() + got);
    if (answer.size() > most) return {};
  }
}

// The child's answer, or the reason it gave none.
std::optional<std::vector<uint8_t>> decode_in_child(const UniqueFd& image, const char* driver, std::string& error) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    error = std::string("no pipe for its decoder: ") + std::strerror(errno);
    return std::nullopt;
  }
  UniqueFd reading(ends[0]);
  UniqueFd writing(ends[1]);
  // libdsk opens its image through /proc/self/fd, which no ruleset walls:
  // the file in memory has no place in the file system.
  const UniqueFd ruleset = landlock_no_files();
  if (!ruleset && landlock_version() > 0) {
    error = "its decoder cannot be walled in: no Landlock ruleset can be made";
    return std::nullopt;
  }
  const SocketFilter filter;
  const pid_t child = fork();
  if (child < 0) {
    error = std::string("its decoder cannot be started: ") + std::strerror(errno);
    return std::nullopt;
  }
  if (child == 0) run_child(image.get(), writing.get(), ruleset.get(), filter, driver);
  writing.reset();
  const size_t most = 5 + FLOPPY_MOST_BYTES / SECTOR_BYTES * (SECTOR_BYTES + 1);
  std::vector<uint8_t> answer = read_answer(reading.get(), most);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    error = "a damaged image: libdsk failed on it (signal " + std::to_string(WTERMSIG(status)) + ")";
    return std::nullopt;
  }
  if (answer.empty()) {
    error = "a damaged image: libdsk gave no answer";
    return std::nullopt;
  }
  return answer;
}

std::shared_ptr<DecodedFloppy> floppy_of_answer(const std::vector<uint8_t>& answer, std::string& error) {
  if (answer[0] == REFUSED) {
    error = std::string(answer.begin() + 1, answer.end());
    return nullptr;
  }
  if (answer[0] != DECODED || answer.size() < 5) {
    error = "a damaged image: libdsk's answer is cut short";
    return nullptr;
  }
  DiskGeometry geometry{static_cast<uint16_t>(answer[1] | (answer[2] << 8)), answer[3], answer[4]};
  const size_t sectors = geometry.total_sectors();
  if (answer.size() != 5 + sectors * (SECTOR_BYTES + 1)) {
    error = "a damaged image: libdsk's answer is cut short";
    return nullptr;
  }
  std::vector<uint8_t> bytes(sectors * SECTOR_BYTES);
  std::vector<bool> unreadable(sectors);
  for (size_t i = 0; i < sectors; ++i) {
    const auto at = answer.begin() + static_cast<std::ptrdiff_t>(5 + i * (SECTOR_BYTES + 1));
    unreadable[i] = *at != SECTOR_GOOD;
    std::copy_n(at + 1, SECTOR_BYTES, bytes.begin() + static_cast<std::ptrdiff_t>(i * SECTOR_BYTES));
  }
  return std::make_shared<DecodedFloppy>(geometry, std::move(bytes), std::move(unreadable));
}

}  // namespace

std::shared_ptr<DecodedFloppy> open_libdsk_floppy(const SectorStore& source, FloppyForm form, std::string& error) {
  if (source.size() > FLOPPY_FILE_MOST_BYTES) {
    error = "a floppy image of more than " + std::to_string(FLOPPY_FILE_MOST_BYTES >> 20) + " MiB";
    return nullptr;
  }
  std::vector<uint8_t> bytes(source.size());
  if (!source.read(0, bytes)) {
    error = "it cannot be read";
    return nullptr;
  }
  if (form == FloppyForm::teledisk && bytes.size() >= 2 && bytes[0] == 't') {
    auto expanded = teledisk_expand(bytes, FLOPPY_FILE_MOST_BYTES);
    if (!expanded) {
      error = "a damaged image: its compressed data expands past " + std::to_string(FLOPPY_FILE_MOST_BYTES >> 20) +
              " MiB";
      return nullptr;
    }
    bytes = std::move(*expanded);
  }
  const UniqueFd copy = sealed_copy(bytes, error);
  if (!copy) return nullptr;
  const auto answer = decode_in_child(copy, floppy_form_row(form).driver, error);
  if (!answer) return nullptr;
  return floppy_of_answer(*answer, error);
}

}  // namespace rs
