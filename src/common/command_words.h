#pragma once

namespace rs {

// Copies the program's command line into the command words, slot 0 the
// program path; the number of words taken.
int copy_command_words(int count, const char* const* words);
// Splits the typed line into slots 1 on; the first slot left empty.
int split_typed_line();

}  // namespace rs
