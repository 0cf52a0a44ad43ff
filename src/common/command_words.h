#pragma once

#include <string_view>

namespace rs {

// Copies the program's command line into the command words, slot 0 the
// program path; the number of words taken.
int copy_command_words(int count, const char* const* words);
// Splits the typed line into slots 1 on; the first slot left empty. A host
// path with blanks in it may be typed in double quotes ("./my games"): the
// quoted text is one word, without its quotes.
int split_typed_line();

// Whether a word starts as a host path does: "./", "../", "~/" or "/". The
// host decides whether it is one.
bool starts_like_host_path(std::string_view word);

}  // namespace rs
