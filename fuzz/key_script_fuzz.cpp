// The key-script parser over any text, and the keys it gives as the program
// peeks at and takes them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_pc.h"
#include "platform/dos_exit.h"
#include "platform/key_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using rs::fuzz::check;
  const std::string_view script(reinterpret_cast<const char*>(data), size);
  const rs::KeyScriptResult parsed = rs::parse_key_script(script);
  if (!parsed.error.empty()) return 0;
  check(parsed.keys.size() <= size, "no more keys than characters");

  rs::fuzz::FuzzPc fuzz_pc;
  fuzz_pc.keys.add(parsed.keys);
  rs::Keyboard& keyboard = rs::pc().keyboard;
  for (const rs::ScriptKey& key : parsed.keys) {
    check(key.key != 0, "a key is never 0");
    check(keyboard.peek() == (key.typed_ahead ? key.key : 0), "only a typed-ahead key is seen");
    check(keyboard.take() == key.key, "keys come in their order");
  }
  check(fuzz_pc.keys.exhausted(), "every key taken");
  check(rs::run_program([&] { keyboard.take(); }) == 2, "a read past the script ends the run");
  return 0;
}
