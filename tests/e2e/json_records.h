#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace rs::test {

// The records of JSON Lines text, in order: every line that ends with a line
// feed (a last line without one is no record yet).
inline std::vector<nlohmann::json> json_records(std::string_view text) {
  std::vector<nlohmann::json> records;
  for (size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
    records.push_back(nlohmann::json::parse(text.substr(0, end)));
    text.remove_prefix(end + 1);
  }
  return records;
}

// The records of one kind ("infected_file"), in order.
inline std::vector<nlohmann::json> of_kind(const std::vector<nlohmann::json>& records, std::string_view kind) {
  std::vector<nlohmann::json> found;
  for (const auto& record : records) {
    if (record["record"] == kind) found.push_back(record);
  }
  return found;
}

}  // namespace rs::test
