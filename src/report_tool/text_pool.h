#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace rs::report_tool {

// The texts of the table rows, packed in large blocks so that a row holds
// small numbers instead of strings. Texts that repeat (host files, virus
// names, reasons) are kept once. Id 0 is the empty text.
class TextPool {
 public:
  using Id = uint32_t;

  TextPool();
  TextPool(const TextPool&) = delete;
  TextPool& operator=(const TextPool&) = delete;
  // Texts stay where they are: the blocks move, not what is in them.
  TextPool(TextPool&&) = default;
  TextPool& operator=(TextPool&&) = default;

  // The same text gives the same id.
  Id intern(std::string_view text);
  // A text of its own, for texts that seldom repeat (paths).
  Id keep(std::string_view text);
  std::string_view operator[](Id id) const { return texts_[id]; }

 private:
  std::string_view store(std::string_view text);

  static constexpr size_t BLOCK_BYTES = size_t{1} << 20;
  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t free_in_block_ = 0;
  char* next_ = nullptr;
  std::vector<std::string_view> texts_;
  std::unordered_map<std::string_view, Id> interned_;
};

}  // namespace rs::report_tool
