// Turns a title picture kept as UTF-8 text into the TARNOLD.ILG the program
// reads, and an .ILG back into text:
//   ilg_tool make PICTURE.txt TARNOLD.ILG
//   ilg_tool show TARNOLD.ILG            (the text on standard output)
// The file holds the width and the height, one byte each, then the code-page-
// 437 characters row by row, each XORed with its index (modulo 256).

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"

namespace {

// The title window opens at row 3 of the 80 x 25 screen, its frame around the picture.
constexpr size_t LARGEST_WIDTH = 78;
constexpr size_t LARGEST_HEIGHT = 21;
constexpr size_t LARGEST_PICTURE = 1277;

struct Picture {
  size_t width = 0;
  std::vector<std::vector<uint8_t>> rows;
};

// One code point from the front of text, which it consumes; nothing for a
// malformed sequence.
std::optional<char32_t> next_code_point(std::string_view& text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  const size_t length = lead < 0x80         ? 1
                        : (lead >> 5) == 6  ? 2
                        : (lead >> 4) == 14 ? 3
                        : (lead >> 3) == 30 ? 4
                                            : 0;
  if (length == 0 || length > text.size()) return std::nullopt;
  char32_t code = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    code = (code << 6) | (next & 0x3F);
  }
  text.remove_prefix(length);
  return code;
}

bool fail(const std::string& what) {
  std::cerr << "ilg_tool: " << what << "\n";
  return false;
}

// A line of the text as screen characters. A zero or a line feed would end
// or break the picture when the program draws it, so neither is taken.
bool encode_line(std::string_view line, size_t number, std::vector<uint8_t>& row) {
  while (!line.empty()) {
    const auto code_point = next_code_point(line);
    if (!code_point) return fail("line " + std::to_string(number) + ": not UTF-8");
    const auto character = rs::unicode_to_cp437(*code_point);
    if (!character || *character == 0 || *character == '\n') {
      char name[16];
      std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(*code_point));
      return fail("line " + std::to_string(number) + ": character " + name +
                  " has no place in the picture");
    }
    row.push_back(*character);
  }
  return true;
}

bool read_text(const std::string& text, Picture& picture) {
  std::istringstream lines(text);
  std::string line;
  for (size_t number = 1; std::getline(lines, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<uint8_t> row;
    if (!encode_line(line, number, row)) return false;
    picture.width = std::max(picture.width, row.size());
    picture.rows.push_back(std::move(row));
  }
  const size_t height = picture.rows.size();
  if (picture.width == 0 || height == 0) return fail("the picture is empty");
  if (picture.width > LARGEST_WIDTH || height > LARGEST_HEIGHT) {
    return fail("the picture is " + std::to_string(picture.width) + " x " + std::to_string(height) +
                "; at most 78 x 21 fit the screen");
  }
  if (picture.width * height > LARGEST_PICTURE)
    return fail("the picture has more than 1277 characters");
  return true;
}

std::string scramble(const Picture& picture) {
  std::string file;
  file += static_cast<char>(picture.width);
  file += static_cast<char>(picture.rows.size());
  size_t index = 0;
  for (const auto& row : picture.rows) {
    for (size_t col = 0; col < picture.width; ++col, ++index) {
      const uint8_t character = col < row.size() ? row[col] : ' ';
      file += static_cast<char>(character ^ (index & 0xFF));
    }
  }
  return file;
}

// The picture as text, a line per row, the blanks that pad a row dropped.
bool unscramble(const std::string& file, std::string& text) {
  if (file.size() < 2) return fail("no header");
  const auto width = static_cast<unsigned char>(file[0]);
  const auto height = static_cast<unsigned char>(file[1]);
  if (file.size() - 2 < size_t{width} * height)
    return fail("the file is shorter than its header says");
  for (size_t row = 0, index = 0; row < height; ++row) {
    std::string line;
    for (size_t col = 0; col < width; ++col, ++index) {
      const auto character =
          static_cast<uint8_t>(static_cast<unsigned char>(file[2 + index]) ^ (index & 0xFF));
      line += rs::CP437_UTF8[character];
    }
    line.erase(line.find_last_not_of(' ') + 1);
    text += line + "\n";
  }
  return true;
}

std::optional<std::string> read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool make(const char* text_path, const char* ilg_path) {
  const auto text = read_file(text_path);
  if (!text) return fail(std::string("cannot read ") + text_path);
  Picture picture;
  if (!read_text(*text, picture)) return false;
  std::ofstream out(ilg_path, std::ios::binary | std::ios::trunc);
  out << scramble(picture);
  out.close();
  if (!out) return fail(std::string("cannot write ") + ilg_path);
  return true;
}

bool show(const char* ilg_path) {
  const auto file = read_file(ilg_path);
  if (!file) return fail(std::string("cannot read ") + ilg_path);
  std::string text;
  if (!unscramble(*file, text)) return false;
  std::cout << text;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view command = argc > 1 ? argv[1] : "";
  if (command == "make" && argc == 4) return make(argv[2], argv[3]) ? 0 : 1;
  if (command == "show" && argc == 3) return show(argv[2]) ? 0 : 1;
  std::cerr << "usage: ilg_tool make PICTURE.txt TARNOLD.ILG\n"
               "       ilg_tool show TARNOLD.ILG\n";
  return 2;
}
