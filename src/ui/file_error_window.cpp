#include "ui/file_error_window.h"

#include "platform/program_end.h"
#include "ui/centring.h"
#include "ui/screen.h"

namespace rs {

namespace {
constexpr int WIDTH = 60;
}

void end_with_file_error(std::string_view first_line, std::string_view second_line) {
  window_open(10, 12, WIDTH, 3, "Error message", ' ', 3, 14, 4, 15, 4, 14, 4);
  put_centred(WIDTH, 1, first_line);
  put_centred(WIDTH, 2, second_line);
  read_key();
  window_close_all();
  end_program(1);
}

}  // namespace rs
