#pragma once

#include <string>
#include <string_view>

namespace rs::report_tool {

// Text for an HTML element's content or an attribute's value: & < > " '
// become character references, so no name can open or close markup.
std::string html_escaped(std::string_view text);

// JSON text made safe inside a script element: every < > & becomes its
// \u escape (they stand only inside JSON strings, where the escape means
// the same), so no "</script" or "<!--" can appear in it.
std::string script_safe_json(std::string_view json_text);

}  // namespace rs::report_tool
