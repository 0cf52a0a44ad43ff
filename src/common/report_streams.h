#pragma once

#include <string_view>

namespace rs {

// Opens the report file VIRUS.DAT ("w+t"), once per run; true when it is
// open. The PC keeps it outside the DOS drives (see ReportFile).
bool open_report_file();
// Writes a text to the printer (PRN).
void printer_write(std::string_view text);
// Writes a text to the report file when it is open, as a text stream does
// (line feeds as CR LF).
void report_file_write(std::string_view text);
// Closes the report file if it is open, as DOS does for a program that ends.
void close_report_file();

// While one stands, what goes to the printer and the report file is held,
// and it goes out when the last one ends, in one write to each: the lines
// of one result, or of one summary, stay together in a file that runs side
// by side add to. An end of the program in between loses none of it.
class ChannelsTogether {
 public:
  ChannelsTogether();
  ~ChannelsTogether();
  ChannelsTogether(const ChannelsTogether&) = delete;
  ChannelsTogether& operator=(const ChannelsTogether&) = delete;
};

}  // namespace rs
