#include "support/message_reading.h"

#include <string>

#include "common/message_catalogue.h"
#include "platform/dos_stream.h"
#include "platform/pc.h"

namespace rs::test {

bool read_messages(std::string_view path) {
  auto file = DosStream::open(pc().dos, std::string(path), "r");
  if (!file) return false;
  static_cast<void>(catalogue_read(*file));
  static_cast<void>(file->close());
  return true;
}

}  // namespace rs::test
