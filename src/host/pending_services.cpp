// Stand-ins for host services that are still being written. Each one says
// that it is missing instead of pretending to work; each goes away when the
// real service arrives.
#include "host/host_folder_drive.h"
#include "host/host_memory.h"
#include "host/image_drive.h"
#include "platform/program_end.h"
#include "shell/program.h"

namespace rs {

std::unique_ptr<DosDrive> make_host_folder_drive(const std::string&, bool, std::string& error) {
  error = "host folders cannot be drives in this build yet";
  return nullptr;
}

bool mount_host_path_word(Pc&, std::string& word, std::string& error) {
  const bool host_path = word.starts_with('/') || word.starts_with("./") ||
                         word.starts_with("../") || word.starts_with('~');
  if (host_path) error = "host paths cannot be mounted in this build yet";
  return !host_path;
}

bool mount_disk_image(Pc&, char, const std::string&, bool, std::string& error) {
  error = "disk images cannot be mounted in this build yet";
  return false;
}

void attach_clean_hard_disk(Pc&) {
  end_program(2, "the clean hard disk cannot be attached in this build yet");
}

bool build_memory(Pc&, const std::optional<std::string>&, std::optional<uint16_t>,
                  std::string& error) {
  error = "the memory cannot be built in this build yet";
  return false;
}

void install_resident_monitor(Pc&) {
  end_program(2, "the resident monitor cannot be installed in this build yet");
}

bool write_memory(const Pc&, const std::string&, std::string& error) {
  error = "the memory cannot be written in this build yet";
  return false;
}

void program_main(int, const char* const*) {
  end_program(2, "the scanner itself is not in this build yet");
}

}  // namespace rs
