#pragma once

#include <array>
#include <string>

namespace rs {

// The words of an error of one of the libraries of the libyal family
// (libvhdi, libvmdk), without the name of the function that gave
// it, and the error freed; `fallback` when there are none.
template <typename Error>
std::string library_reason(Error*& error, int (*sprint)(Error*, char*, size_t), void (*release)(Error**),
                           const std::string& fallback) {
  if (!error) return fallback;
  std::array<char, 512> text{};
  std::string words = sprint(error, text.data(), text.size()) > 0 ? std::string(text.data()) : fallback;
  release(&error);
  if (const size_t colon = words.find(": "); colon != std::string::npos) words = words.substr(colon + 2);
  while (!words.empty() && (words.back() == '\n' || words.back() == '.')) words.pop_back();
  return words.empty() ? fallback : words;
}

}  // namespace rs
