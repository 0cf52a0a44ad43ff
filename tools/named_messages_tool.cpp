// Writes vmsgsx.txt, the file of the program's own texts by name, from the
// table of every message, so that the file the program ships lists each
// named text with its English wording for a user to copy and change:
//   named_messages_tool vmsgsx.txt

#include <cstdio>
#include <fstream>
#include <string_view>

#include "common/message_table.h"

namespace {

constexpr std::string_view HEADER =
    "* retroscan's own texts, each by its name: \"name text\", the text starting\n"
    "* after the one blank that follows the name (blanks after that one belong to\n"
    "* the text). Lines starting with an asterisk are comments. A name left out\n"
    "* keeps its English text, as this file gives it; a line whose name is not\n"
    "* one of these, or whose text takes other % conversions than the English\n"
    "* one, is left out with a note on standard error.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: named_messages_tool OUTPUT\n");
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << HEADER;
  for (const rs::MessageRow& row : rs::MESSAGE_TABLE) {
    if (row.kind == rs::MessageKind::named) out << row.name << ' ' << row.text << '\n';
  }
  out.close();
  if (!out) {
    std::fprintf(stderr, "named_messages_tool: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
