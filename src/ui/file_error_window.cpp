#include "ui/file_error_window.h"

#include "platform/program_end.h"
#include "ui/centring.h"
#include "ui/screen.h"
#include "ui/window_layouts.h"

namespace rs {

void end_with_file_error(std::string_view first_line, std::string_view second_line) {
  const WindowLayout& layout = window_layout(WindowName::start_up_error);
  window_open(layout, "Error message");
  put_centred(layout.width, 1, first_line);
  put_centred(layout.width, 2, second_line);
  read_key();
  window_close_all();
  end_program(1);
}

}  // namespace rs
