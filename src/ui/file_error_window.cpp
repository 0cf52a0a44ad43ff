#include "ui/file_error_window.h"

#include <string>

#include "platform/dos_exit.h"
#include "platform/pc.h"
#include "ui/centring.h"
#include "ui/screen.h"
#include "ui/window_layouts.h"

namespace rs {

namespace {

// "!! ... !! Aborting... (Z:\vmsgs.txt in /usr/share/retroscan)": the
// folder on the host where the drive has one. No folder is the current one.
std::string exit_reason(std::string_view folder, std::string_view name, std::string_view first_line,
                        std::string_view second_line) {
  std::string reason = std::string(first_line) + " " + std::string(second_line) + " (" + std::string(folder) +
                       std::string(name);
  const auto place = pc().host.host_place(folder.empty() ? "." : folder);
  if (place && !place->path.empty()) reason += " in " + place->path;
  return reason + ")";
}

}  // namespace

void exit_with_file_error(std::string_view folder, std::string_view name, std::string_view first_line,
                          std::string_view second_line) {
  const WindowLayout& layout = window_layout(WindowName::start_up_error);
  window_open(layout, "Error message");
  put_centred(layout.width, 1, first_line);
  put_centred(layout.width, 2, second_line);
  read_key();
  window_close_all();
  dos_exit(1, exit_reason(folder, name, first_line, second_line));
}

}  // namespace rs
