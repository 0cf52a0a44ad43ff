// The SARIF checks the report tests rely on catch what the schema and the
// standard forbid: each broken log below has exactly the problem named.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "report_tool/sarif_checks.h"

namespace rs::test {
namespace {

using nlohmann::json;

json good_log() {
  return json::parse(R"j({"version":"2.1.0","runs":[{
    "tool":{"driver":{"name":"retroscan","rules":[{"id":"file-virus/1","shortDescription":{"text":"V"}}]}},
    "invocations":[{"executionSuccessful":true,"exitCode":3,"startTimeUtc":"2025-03-14T08:26:53Z"}],
    "artifacts":[{"location":{"uri":"file:///c/g.zip"}},{"location":{"uri":"SUB/A.COM"},"parentIndex":0}],
    "results":[{"ruleId":"file-virus/1","ruleIndex":0,"kind":"fail","level":"error","message":{"text":"found"},
      "locations":[{"physicalLocation":{"artifactLocation":{"uri":"SUB/A.COM","index":1},
        "region":{"byteOffset":0,"byteLength":512}}}]}]}]})j");
}

TEST(SarifChecksTest, EachBrokenLogHasItsProblemFound) {
  EXPECT_EQ(sarif_problems(good_log()), std::vector<std::string>{});
  struct Case {
    const char* pointer;  // where the log is changed
    json value;           // what it gets there; null removes it
    const char* problem;
  };
  const Case cases[] = {
      {"/version", "2.0.0", "log: version is not \"2.1.0\""},
      {"/runs/0/tool/driver/name", nullptr, "runs[0].tool.driver: has no name"},
      {"/runs/0/results/0/message", nullptr, "runs[0].results[0]: has no message"},
      {"/runs/0/results/0/dosPath", "C:\\A.COM", "runs[0].results[0]: property \"dosPath\" is not allowed here"},
      {"/runs/0/results/0/ruleIndex", 1, "runs[0].results[0]: ruleIndex names no rule"},
      {"/runs/0/results/0/ruleId", "other", "runs[0].results[0]: ruleId is not the id of the rule ruleIndex names"},
      {"/runs/0/results/0/level", "fatal", "runs[0].results[0]: bad level"},
      {"/runs/0/results/0/locations/0/physicalLocation/artifactLocation/index", 2,
       "runs[0].results[0].locations[0].physicalLocation.artifactLocation: index names no artifact"},
      {"/runs/0/results/0/locations/0/physicalLocation/artifactLocation/uri", "A.COM",
       "runs[0].results[0].locations[0].physicalLocation.artifactLocation: uri is not the uri of the artifact index "
       "names"},
      {"/runs/0/results/0/locations/0/physicalLocation/region/byteOffset", -1,
       "runs[0].results[0].locations[0].physicalLocation.region: byteOffset is not an integer of at least 0"},
      {"/runs/0/artifacts/1/parentIndex", 1, "runs[0].artifacts[1]: parentIndex does not name an artifact before it"},
      {"/runs/0/artifacts/0/location/uri", "/c/g.zip", "runs[0].artifacts[0].location: uri \"/c/g.zip\" has no scheme"},
      {"/runs/0/artifacts/0/location/uri", "file:///c/g zip",
       "runs[0].artifacts[0].location: uri \"file:///c/g zip\" is not a URI reference"},
      {"/runs/0/invocations/0/executionSuccessful", nullptr,
       "runs[0].invocations[0]: executionSuccessful is not a boolean"},
      {"/runs/0/invocations/0/startTimeUtc", "2025-03-14T09:26:53+01:00",
       "runs[0].invocations[0]: startTimeUtc is not a UTC date-time"},
      {"/runs/0/tool/driver/rules/1", {{"id", "file-virus/1"}},
       "runs[0].tool.driver.rules[1]: id \"file-virus/1\" is not unique"},
  };
  for (const Case& c : cases) {
    json log = good_log();
    const json::json_pointer at(c.pointer);
    if (c.value.is_null()) {
      log[at.parent_pointer()].erase(at.back());
    } else {
      log[at] = c.value;
    }
    EXPECT_EQ(sarif_problems(log), std::vector<std::string>{c.problem}) << c.pointer;
  }
}

}  // namespace
}  // namespace rs::test
