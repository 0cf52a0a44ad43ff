#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/dos_types.h"
#include "shell/options.h"

namespace rs {

inline constexpr size_t PATH_BUFFER_BYTES = 100;
inline constexpr size_t DIRECTORY_PATH_LIMIT = 86;
inline constexpr size_t PENDING_DIRS_LIMIT = 300;

void walk_paths(int count, CommandWords& words);
void scan_path(std::string_view word);
int walk_directory(std::array<char, PATH_BUFFER_BYTES>& path);
void check_file(const char* path, const FindRecord& record);

}  // namespace rs
