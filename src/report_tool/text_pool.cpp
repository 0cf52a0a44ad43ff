#include "report_tool/text_pool.h"

#include <cstring>

namespace rs::report_tool {

TextPool::TextPool() { texts_.emplace_back(); }

std::string_view TextPool::store(std::string_view text) {
  if (text.size() > free_in_block_) {
    const size_t size = text.size() > BLOCK_BYTES / 4 ? text.size() : BLOCK_BYTES;
    blocks_.push_back(std::make_unique<char[]>(size));
    char* block = blocks_.back().get();
    if (size != BLOCK_BYTES) {
      // A long text has a block of its own; the current block goes on.
      std::memcpy(block, text.data(), text.size());
      return {block, text.size()};
    }
    next_ = block;
    free_in_block_ = size;
  }
  std::memcpy(next_, text.data(), text.size());
  const std::string_view stored(next_, text.size());
  next_ += text.size();
  free_in_block_ -= text.size();
  return stored;
}

TextPool::Id TextPool::keep(std::string_view text) {
  if (text.empty()) return 0;
  texts_.push_back(store(text));
  return static_cast<Id>(texts_.size() - 1);
}

TextPool::Id TextPool::intern(std::string_view text) {
  if (text.empty()) return 0;
  if (const auto found = interned_.find(text); found != interned_.end()) return found->second;
  const Id id = keep(text);
  interned_.emplace(texts_[id], id);
  return id;
}

}  // namespace rs::report_tool
