#pragma once

#include <memory>
#include <string>

#include "platform/services/signature_engine.h"

namespace rs {

// A running clamd, reached on its unix socket: each thing is streamed to it
// with INSTREAM on a connection of its own, so that many runs side by side
// share one loaded database. An answer that does not come within
// `timeout_seconds`, a clamd that cannot be reached and its errors are
// misses, never silence; after a clamd that stopped answering, the later
// things are told so at once rather than waited for again. Nothing, with
// one line in `error`, when clamd does not answer PING at the start;
// `version` is what it says of itself.
std::unique_ptr<SignatureEngine> open_clamd(const std::string& socket_path, int timeout_seconds,
                                            std::string& version, std::string& error);

}  // namespace rs
