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

}  // namespace rs
