#pragma once

#include "platform/services/signature_engine.h"

namespace rs {

// The file under test, as other signature engines were told of it, and what
// they found in it.
struct FileEngineFinds {
  EngineSubject subject;
  EngineAnswer answer;
};

// Hands the file under test, loaded and read whole, to the other signature
// engines; `program` says whether its extension is a program's.
FileEngineFinds engine_check_file(const char* path, bool program);

}  // namespace rs
