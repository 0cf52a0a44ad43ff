#pragma once

#include <cctype>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

namespace rs::test {

// The checks of the SARIF 2.1.0 schema (sarif-schema-2.1.0.json) that matter
// for what retroscan-report writes, written out: the required properties, the
// property names each object may have (the schema allows no others), the
// types and enumerations, and the rules of the standard that tie indices to
// what they point at. Each problem is one line naming where it is.
class SarifChecks {
 public:
  std::vector<std::string> problems;

  void log(const nlohmann::json& value) {
    if (!object(value, "log", {"$schema", "version", "runs", "inlineExternalProperties", "properties"})) return;
    if (value.value("version", "") != "2.1.0") fail("log", "version is not \"2.1.0\"");
    if (value.contains("$schema") && !value["$schema"].is_string()) fail("log", "$schema is not a string");
    if (!require_array(value, "runs", "log")) return;
    for (size_t i = 0; i < value["runs"].size(); ++i) run(value["runs"][i], "runs[" + std::to_string(i) + "]");
  }

 private:
  void fail(const std::string& where, const std::string& what) { problems.push_back(where + ": " + what); }

  bool object(const nlohmann::json& value, const std::string& where, const std::set<std::string>& allowed) {
    if (!value.is_object()) {
      fail(where, "not an object");
      return false;
    }
    for (const auto& [name, item] : value.items()) {
      if (!allowed.count(name)) fail(where, "property \"" + name + "\" is not allowed here");
    }
    if (value.contains("properties") && !value["properties"].is_object()) fail(where, "properties is not an object");
    return true;
  }

  bool require_array(const nlohmann::json& value, const char* name, const std::string& where) {
    if (!value.contains(name)) {
      fail(where, std::string("has no ") + name);
      return false;
    }
    if (!value[name].is_array()) {
      fail(where, std::string(name) + " is not an array");
      return false;
    }
    return true;
  }

  void whole_number(const nlohmann::json& value, const char* name, const std::string& where, int64_t minimum) {
    if (!value.contains(name)) return;
    if (!value[name].is_number_integer() || value[name].get<int64_t>() < minimum) {
      fail(where, std::string(name) + " is not an integer of at least " + std::to_string(minimum));
    }
  }

  void text(const nlohmann::json& value, const char* name, const std::string& where, bool required) {
    if (!value.contains(name)) {
      if (required) fail(where, std::string("has no ") + name);
    } else if (!value[name].is_string()) {
      fail(where, std::string(name) + " is not a string");
    }
  }

  // RFC 3986: a URI or a relative reference, its percent escapes whole.
  static bool uri_reference(const std::string& text) {
    static const std::string allowed = "-._~!$&'()*+,;=:@/?#";
    for (size_t i = 0; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (std::isalnum(c) || allowed.find(static_cast<char>(c)) != std::string::npos) continue;
      if (c != '%' || i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
          !std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
        return false;
      }
      i += 2;
    }
    return true;
  }

  // A scheme: a letter, then letters, digits, + . or -, up to a colon.
  static bool has_scheme(const std::string& text) {
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
    for (const char c : text.substr(1)) {
      if (c == ':') return true;
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '.' && c != '-') return false;
    }
    return false;
  }

  void uri(const nlohmann::json& value, const std::string& where, bool absolute) {
    if (!value.is_string()) {
      fail(where, "uri is not a string");
      return;
    }
    const std::string text = value;
    if (!uri_reference(text)) fail(where, "uri \"" + text + "\" is not a URI reference");
    if (has_scheme(text) != absolute) {
      fail(where, "uri \"" + text + (absolute ? "\" has no scheme" : "\" reads as an absolute URI"));
    }
  }

  // "2025-03-14T08:26:53Z", seconds perhaps with a fraction.
  static bool utc_date_time(const std::string& text) {
    static const std::string form = "dddd-dd-ddTdd:dd:dd";
    if (text.size() < form.size() + 1 || text.back() != 'Z') return false;
    for (size_t i = 0; i < text.size() - 1; ++i) {
      const char wanted = i < form.size() ? form[i] : (i == form.size() ? '.' : 'd');
      const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
      if (wanted == 'd' ? !digit : text[i] != wanted) return false;
    }
    return text.size() != form.size() + 2;
  }

  void message(const nlohmann::json& value, const std::string& where) {
    if (!object(value, where, {"text", "markdown", "id", "arguments", "properties"})) return;
    if (!value.contains("text") && !value.contains("id")) fail(where, "has neither text nor id");
    text(value, "text", where, false);
  }

  void run(const nlohmann::json& value, const std::string& where) {
    if (!object(value, where,
                {"tool", "invocations", "conversion", "language", "versionControlProvenance", "originalUriBaseIds",
                 "artifacts", "logicalLocations", "graphs", "results", "automationDetails", "runAggregates",
                 "baselineGuid", "redactionTokens", "defaultEncoding", "defaultSourceLanguage", "newlineSequences",
                 "columnKind", "externalPropertyFileReferences", "threadFlowLocations", "taxonomies", "addresses",
                 "translations", "policies", "webRequests", "webResponses", "specialLocations", "properties"})) {
      return;
    }
    rule_ids_.clear();
    artifacts_ = nlohmann::json::array();
    if (!value.contains("tool")) {
      fail(where, "has no tool");
    } else {
      tool(value["tool"], where + ".tool");
    }
    if (value.contains("invocations") && require_array(value, "invocations", where)) {
      for (size_t i = 0; i < value["invocations"].size(); ++i) {
        invocation(value["invocations"][i], where + ".invocations[" + std::to_string(i) + "]");
      }
    }
    if (value.contains("artifacts") && require_array(value, "artifacts", where)) {
      artifacts_ = value["artifacts"];
      for (size_t i = 0; i < artifacts_.size(); ++i) {
        artifact(artifacts_[i], i, where + ".artifacts[" + std::to_string(i) + "]");
      }
    }
    if (value.contains("results") && require_array(value, "results", where)) {
      for (size_t i = 0; i < value["results"].size(); ++i) {
        result(value["results"][i], where + ".results[" + std::to_string(i) + "]");
      }
    }
  }

  void tool(const nlohmann::json& value, const std::string& where) {
    if (!object(value, where, {"driver", "extensions", "properties"})) return;
    if (!value.contains("driver")) {
      fail(where, "has no driver");
      return;
    }
    const nlohmann::json& driver = value["driver"];
    const std::string at = where + ".driver";
    if (!object(driver, at,
                {"guid", "name", "organization", "product", "productSuite", "shortDescription", "fullDescription",
                 "fullName", "version", "semanticVersion", "dottedQuadFileVersion", "releaseDateUtc", "downloadUri",
                 "informationUri", "globalMessageStrings", "notifications", "rules", "taxa", "locations", "language",
                 "contents", "isComprehensive", "localizedDataSemanticVersion",
                 "minimumRequiredLocalizedDataSemanticVersion", "associatedComponent", "translationMetadata",
                 "supportedTaxonomies", "properties"})) {
      return;
    }
    text(driver, "name", at, true);
    text(driver, "version", at, false);
    if (!driver.contains("rules") || !require_array(driver, "rules", at)) return;
    for (size_t i = 0; i < driver["rules"].size(); ++i) {
      const nlohmann::json& rule = driver["rules"][i];
      const std::string rule_at = at + ".rules[" + std::to_string(i) + "]";
      if (!object(rule, rule_at,
                  {"id", "deprecatedIds", "guid", "deprecatedGuids", "name", "deprecatedNames", "shortDescription",
                   "fullDescription", "messageStrings", "defaultConfiguration", "helpUri", "help", "relationships",
                   "properties"})) {
        rule_ids_.emplace_back();
        continue;
      }
      text(rule, "id", rule_at, true);
      const std::string id = rule.value("id", "");
      for (const auto& before : rule_ids_) {
        if (before == id) fail(rule_at, "id \"" + id + "\" is not unique");
      }
      rule_ids_.push_back(id);
      if (rule.contains("shortDescription")) {
        const std::string description_at = rule_at + ".shortDescription";
        if (object(rule["shortDescription"], description_at, {"text", "markdown", "properties"})) {
          text(rule["shortDescription"], "text", description_at, true);
        }
      }
    }
  }

  void invocation(const nlohmann::json& value, const std::string& where) {
    if (!object(value, where,
                {"commandLine", "arguments", "responseFiles", "startTimeUtc", "endTimeUtc", "exitCode",
                 "ruleConfigurationOverrides", "notificationConfigurationOverrides", "toolExecutionNotifications",
                 "toolConfigurationNotifications", "exitCodeDescription", "exitSignalName", "exitSignalNumber",
                 "processStartFailureMessage", "executionSuccessful", "machine", "account", "processId",
                 "executableLocation", "workingDirectory", "environmentVariables", "stdin", "stdout", "stderr",
                 "stdoutStderr", "properties"})) {
      return;
    }
    if (!value.contains("executionSuccessful") || !value["executionSuccessful"].is_boolean()) {
      fail(where, "executionSuccessful is not a boolean");
    }
    whole_number(value, "exitCode", where, INT32_MIN);
    if (value.contains("startTimeUtc") &&
        (!value["startTimeUtc"].is_string() || !utc_date_time(value["startTimeUtc"].get<std::string>()))) {
      fail(where, "startTimeUtc is not a UTC date-time");
    }
    if (value.contains("arguments")) {
      if (!value["arguments"].is_array()) {
        fail(where, "arguments is not an array");
      } else {
        for (const auto& argument : value["arguments"]) {
          if (!argument.is_string()) fail(where, "an argument is not a string");
        }
      }
    }
  }

  void artifact(const nlohmann::json& value, size_t index, const std::string& where) {
    if (!object(value, where,
                {"location", "parentIndex", "offset", "length", "roles", "mimeType", "contents", "encoding",
                 "sourceLanguage", "hashes", "lastModifiedTimeUtc", "description", "properties"})) {
      return;
    }
    whole_number(value, "parentIndex", where, -1);
    whole_number(value, "offset", where, 0);
    whole_number(value, "length", where, -1);
    const int64_t parent = value.value("parentIndex", int64_t{-1});
    // An artifact's parents come before it, so following them ends.
    if (parent >= static_cast<int64_t>(index)) fail(where, "parentIndex does not name an artifact before it");
    if (value.contains("roles")) {
      static const std::set<std::string> roles = {
          "analysisTarget", "attachment", "responseFile", "resultFile", "standardStream", "tracedFile", "unmodified",
          "modified", "added", "deleted", "renamed", "uncontrolled", "driver", "extension", "translation", "taxonomy",
          "policy", "referencedOnCommandLine", "memoryContents", "directory", "userSpecifiedConfiguration",
          "toolSpecifiedConfiguration", "debugOutputFile"};
      for (const auto& role : value["roles"]) {
        if (!role.is_string() || !roles.count(role)) fail(where, "a role is not one of the schema's");
      }
    }
    if (value.contains("location")) {
      const nlohmann::json& location = value["location"];
      if (object(location, where + ".location", {"uri", "uriBaseId", "index", "description", "properties"}) &&
          location.contains("uri")) {
        uri(location["uri"], where + ".location", parent < 0);
      }
    }
  }

  void result(const nlohmann::json& value, const std::string& where) {
    if (!object(value, where,
                {"ruleId", "ruleIndex", "rule", "kind", "level", "message", "analysisTarget", "locations", "guid",
                 "correlationGuid", "occurrenceCount", "partialFingerprints", "fingerprints", "stacks", "codeFlows",
                 "graphs", "graphTraversals", "relatedLocations", "suppressions", "baselineState", "rank",
                 "attachments", "hostedViewerUri", "workItemUris", "provenance", "fixes", "taxa", "webRequest",
                 "webResponse", "properties"})) {
      return;
    }
    if (!value.contains("message")) {
      fail(where, "has no message");
    } else {
      message(value["message"], where + ".message");
    }
    text(value, "ruleId", where, false);
    whole_number(value, "ruleIndex", where, -1);
    if (value.contains("ruleIndex") && value["ruleIndex"].is_number_integer() && value["ruleIndex"] >= 0) {
      const auto at = value["ruleIndex"].get<size_t>();
      if (at >= rule_ids_.size()) {
        fail(where, "ruleIndex names no rule");
      } else if (value.value("ruleId", rule_ids_[at]) != rule_ids_[at]) {
        fail(where, "ruleId is not the id of the rule ruleIndex names");
      }
    }
    static const std::set<std::string> kinds = {"notApplicable", "pass", "fail", "review", "open", "informational"};
    static const std::set<std::string> levels = {"none", "note", "warning", "error"};
    if (value.contains("kind") && (!value["kind"].is_string() || !kinds.count(value["kind"]))) fail(where, "bad kind");
    if (value.contains("level") && (!value["level"].is_string() || !levels.count(value["level"]))) {
      fail(where, "bad level");
    }
    if (value.value("kind", "fail") != "fail" && value.value("level", "none") != "none") {
      fail(where, "a result that is no failure has a level other than none");
    }
    if (!value.contains("locations")) return;
    if (!value["locations"].is_array()) {
      fail(where, "locations is not an array");
      return;
    }
    for (size_t i = 0; i < value["locations"].size(); ++i) {
      location(value["locations"][i], where + ".locations[" + std::to_string(i) + "]");
    }
  }

  void location(const nlohmann::json& value, const std::string& where) {
    if (!object(value, where, {"id", "physicalLocation", "logicalLocations", "message", "annotations", "relationships",
                               "properties"}) ||
        !value.contains("physicalLocation")) {
      return;
    }
    const nlohmann::json& physical = value["physicalLocation"];
    const std::string at = where + ".physicalLocation";
    if (!object(physical, at, {"address", "artifactLocation", "region", "contextRegion", "properties"})) return;
    if (!physical.contains("address") && !physical.contains("artifactLocation")) {
      fail(at, "has neither address nor artifactLocation");
    }
    if (physical.contains("artifactLocation")) {
      artifact_location(physical["artifactLocation"], at + ".artifactLocation");
    }
    if (physical.contains("region")) {
      const nlohmann::json& region = physical["region"];
      if (object(region, at + ".region",
                 {"startLine", "startColumn", "endLine", "endColumn", "charOffset", "charLength", "byteOffset",
                  "byteLength", "snippet", "message", "sourceLanguage", "properties"})) {
        whole_number(region, "byteOffset", at + ".region", 0);
        whole_number(region, "byteLength", at + ".region", 0);
        if (!region.contains("startLine") && !region.contains("charOffset") && !region.contains("byteOffset")) {
          fail(at + ".region", "has no start");
        }
      }
      if (!physical.contains("artifactLocation")) fail(at, "has a region but no artifactLocation");
    }
    if (physical.contains("address") &&
        object(physical["address"], at + ".address",
               {"absoluteAddress", "relativeAddress", "length", "kind", "name", "fullyQualifiedName",
                "offsetFromParent", "index", "parentIndex", "properties"})) {
      whole_number(physical["address"], "absoluteAddress", at + ".address", -1);
    }
  }

  void artifact_location(const nlohmann::json& value, const std::string& where) {
    if (!object(value, where, {"uri", "uriBaseId", "index", "description", "properties"})) return;
    whole_number(value, "index", where, -1);
    const int64_t index = value.value("index", int64_t{-1});
    if (index < 0) return;
    if (index >= static_cast<int64_t>(artifacts_.size())) {
      fail(where, "index names no artifact");
      return;
    }
    const nlohmann::json& named = artifacts_[static_cast<size_t>(index)];
    if (value.contains("uri") && named.contains("location") && named["location"].value("uri", "") != value["uri"]) {
      fail(where, "uri is not the uri of the artifact index names");
    }
  }

  std::vector<std::string> rule_ids_;
  nlohmann::json artifacts_;
};

inline std::vector<std::string> sarif_problems(const nlohmann::json& log) {
  SarifChecks checks;
  checks.log(log);
  return checks.problems;
}

}  // namespace rs::test
