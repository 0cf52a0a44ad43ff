#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "platform/services/container_reader.h"
#include "platform/services/original_keeper.h"
#include "platform/services/progress_watcher.h"
#include "platform/services/signature_engine.h"

namespace rs {

// What the host does for the program beyond DOS and the BIOS, over the DOS
// drives of this PC: containers walked as folders, copies of originals kept
// before a rewrite, where a DOS path lies on the host, and host paths typed
// at the prompt. The host fills it; where it put nothing, each service does
// nothing (no container is entered, no copy is kept).
class HostServices {
 public:
  // notes: where the lines for the user go that the services leave.
  HostServices(Dos& dos, std::vector<std::string>& notes) : dos_(dos), notes_(notes) {}
  HostServices(const HostServices&) = delete;
  HostServices& operator=(const HostServices&) = delete;

  // Containers. With a reader, a file whose content is an archive or a disk
  // image can be entered: until it is left, its content is reached under the
  // file's own path as a folder ("C:\GAMES.ZIP\SETUP.EXE"). A container
  // inside an entered one can be entered in turn, as long as it lies inside
  // fewer than CONTAINER_DEPTH of them; one deeper is still told as a
  // container, and entering it says it lies too deep.
  static constexpr size_t CONTAINER_DEPTH = 4;
  void set_container_reader(std::unique_ptr<ContainerReader> reader) { container_reader_ = std::move(reader); }
  // For a file just examined, of `size` bytes as listed, with the first bytes
  // read of it (or none) and a reader of the rest while it is open (or
  // none): whether it holds a container that can be entered.
  [[nodiscard]] bool holds_container(std::string_view path, std::span<const uint8_t> head, uint32_t size,
                                     const FileBytes& more = {});
  // Opens the container a file holds and enters it when any of its content
  // can be read; what of it could not be read, and why, in `read`.
  [[nodiscard]] ContainerEntry enter_container(std::string_view path);
  // Leaves the container entered last, releasing everything read of it.
  void leave_container();
  // The DOS paths of the containers entered, the outermost first.
  [[nodiscard]] std::vector<std::string> entered_containers() const;

  // Before the program rewrites a file, keep_original has the keeper (when
  // the host set one) keep a copy of the file as its drive holds it, and
  // says where it went; with no keeper it keeps nothing and succeeds, and so
  // it does on a drive that refuses every change. original_not_kept, with
  // why, when the keeper could not take the copy; the drive's error when the
  // file could not be read whole.
  void set_original_keeper(OriginalKeeper* keeper) { original_keeper_ = keeper; }
  [[nodiscard]] DosError keep_original(std::string_view path, std::string& kept_at, std::string& why);

  // Whether a file lies below a folder of copies that --backup keeps (one
  // that holds BACKUP_TAG_NAME beginning with BACKUP_TAG_LINE), on any drive:
  // nothing there is ever rewritten. The first file found below a folder
  // leaves a note that names it.
  [[nodiscard]] bool in_backup_folder(std::string_view path);

  // Where a DOS path lies on the host, as its drive answers.
  [[nodiscard]] std::optional<HostPlace> host_place(std::string_view path) const;

  // Signature engines beside the program's tables, in the order given. The
  // bytes come in pieces (a file image's chunks); each engine is handed all
  // of them at once.
  void add_engine(std::unique_ptr<SignatureEngine> engine) { engines_.push_back(std::move(engine)); }
  [[nodiscard]] bool engines_asked() const { return !engines_.empty(); }
  [[nodiscard]] EngineAnswer engines_scan(std::span<const std::span<const uint8_t>> pieces,
                                          const EngineSubject& subject);
  // The host file a DOS path lies in: a host folder's file, or the image (or
  // the archive on the host) that holds it; empty where there is none.
  [[nodiscard]] std::string host_file_of(std::string_view path) const;
  // The host file the memory was loaded from; empty for a layout of the
  // program's own.
  std::string memory_file;

  // Called for each word of a command line typed at the prompt: the host may
  // mount what the word names and put that drive's DOS path in its place, as
  // it does for the words of the program's own command line.
  std::function<void(std::string& word)> on_typed_word;

  // Called as the prompt for a new command line opens, before it reads a
  // key (`asks_go_on`: it first offers the continue/quit choice). A host
  // with more work for the program (a list of paths, each scanned in a turn
  // of its own) types the keys for it ahead.
  std::function<void(bool asks_go_on)> on_prompt;

  // Whoever follows the walk as it goes; nobody unless the host sets one.
  void set_progress_watcher(ProgressWatcher* watcher) { progress_watcher_ = watcher; }
  void progress_folder_entered(std::string_view path) {
    if (progress_watcher_) progress_watcher_->folder_entered(path);
  }
  void progress_file_met(std::string_view path, uint32_t examined_bytes) {
    if (progress_watcher_) progress_watcher_->file_met(path, examined_bytes);
  }

 private:
  bool tagged_folder(const std::string& folder) const;

  Dos& dos_;
  std::vector<std::string>& notes_;
  std::set<std::string> backup_folders_told_;
  std::unique_ptr<ContainerReader> container_reader_;
  OriginalKeeper* original_keeper_ = nullptr;
  ProgressWatcher* progress_watcher_ = nullptr;
  std::vector<std::unique_ptr<SignatureEngine>> engines_;
  std::vector<uint8_t> engine_bytes_;  // the pieces joined, kept for the next thing
};

}  // namespace rs
