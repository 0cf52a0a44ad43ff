#pragma once

#include "platform/services/signature_engine.h"

namespace rs {

// What other signature engines made of a file, a boot sector or the memory,
// told on every channel: the line that names the thing (unless the virus
// table's lines named it already), a line for each match and, for a file or
// a boot sector with switch R, one that says that such finds are not
// repaired; a line for each engine that could not look. Each match counts in the summary and its
// hit list.
void report_engine_answer(const EngineSubject& subject, const EngineAnswer& answer, bool named_already);

// The same to the findings' listener: each match and each engine that could
// not look.
void tell_engine_answer(const EngineSubject& subject, const EngineAnswer& answer);

}  // namespace rs
