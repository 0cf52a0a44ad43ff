#include "report_tool/svg_chart.h"

#include <algorithm>

#include "report_tool/html_text.h"

namespace rs::report_tool {

namespace {

constexpr int LABEL_WIDTH = 200;
constexpr int BAR_WIDTH = 260;
constexpr int VALUE_WIDTH = 60;
constexpr int ROW_HEIGHT = 22;
constexpr size_t LABEL_CHARACTERS = 28;

// A label cut to fit its column; the whole text is the bar's tooltip.
std::string shortened(const std::string& label) {
  size_t characters = 0;
  for (size_t i = 0; i < label.size(); ++i) {
    if ((static_cast<unsigned char>(label[i]) & 0xC0) == 0x80) continue;
    if (++characters > LABEL_CHARACTERS) return label.substr(0, i) + "\u2026";
  }
  return label;
}

}  // namespace

std::string svg_bar_chart(std::string_view title, ChartBars bars, size_t most) {
  std::stable_sort(bars.begin(), bars.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  if (bars.size() > most && most > 0) {
    uint64_t rest = 0;
    const size_t others = bars.size() - (most - 1);
    for (size_t i = most - 1; i < bars.size(); ++i) rest += bars[i].second;
    bars.resize(most - 1);
    bars.emplace_back(std::to_string(others) + " others", rest);
  }
  const uint64_t largest = bars.empty() ? 1 : std::max<uint64_t>(bars.front().second, 1);
  const int height = static_cast<int>(bars.size()) * ROW_HEIGHT + 4;
  const int width = LABEL_WIDTH + BAR_WIDTH + VALUE_WIDTH;
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"chart\" role=\"img\" viewBox=\"0 0 " +
                    std::to_string(width) + " " + std::to_string(height) + "\" width=\"" + std::to_string(width) +
                    "\" height=\"" + std::to_string(height) + "\"><title>" + html_escaped(title) + "</title>";
  int y = 2;
  for (const auto& [label, value] : bars) {
    const double share = static_cast<double>(value) / static_cast<double>(largest);
    const int length = std::max(1, static_cast<int>(share * BAR_WIDTH));
    const std::string text_y = std::to_string(y + ROW_HEIGHT / 2 + 5);
    svg += "<g><title>" + html_escaped(label) + ": " + std::to_string(value) + "</title>";
    svg += "<text x=\"" + std::to_string(LABEL_WIDTH - 8) + "\" y=\"" + text_y + "\" text-anchor=\"end\">" +
           html_escaped(shortened(label)) + "</text>";
    svg += "<rect x=\"" + std::to_string(LABEL_WIDTH) + "\" y=\"" + std::to_string(y + 3) + "\" width=\"" +
           std::to_string(length) + "\" height=\"" + std::to_string(ROW_HEIGHT - 6) + "\"/>";
    svg += "<text class=\"value\" x=\"" + std::to_string(LABEL_WIDTH + length + 6) + "\" y=\"" + text_y + "\">" +
           std::to_string(value) + "</text></g>";
    y += ROW_HEIGHT;
  }
  return svg + "</svg>";
}

}  // namespace rs::report_tool
