#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace rs::report_tool {

// The files the inputs name: a file as it is, a folder for the .jsonl
// files in it and its sub-folders (in the order of their paths), "-" for
// standard input. False, with a line saying why, when one cannot be read.
bool input_files(const std::vector<std::string>& inputs, std::vector<std::string>& files, std::string& error);

// Each line of a file ("-": standard input) in turn, without its line
// end, with its number from 1. False, with a line saying why, when the file
// cannot be read to its end.
bool read_lines(const std::string& file, const std::function<void(std::string_view line, uint64_t number)>& each,
                std::string& error);

}  // namespace rs::report_tool
