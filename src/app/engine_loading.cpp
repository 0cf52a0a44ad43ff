#include "app/engine_loading.h"

#include <cstdio>
#include <filesystem>

#include "app/host_options.h"
#include "host/engines/clamav_database.h"
#include "host/engines/clamd_socket.h"
#include "host/engines/yara_rules.h"

namespace rs {

namespace {

std::string absolute(const std::string& path) {
  std::error_code error;
  return std::filesystem::absolute(path, error).lexically_normal().string();
}

}  // namespace

std::string load_engines(const HostOptions& options, bool tell_waits, LoadedEngines& loaded) {
  std::string error;
  if (!options.yara.empty()) {
    auto rules = load_yara_rules(options.yara, error);
    if (!rules) return error;
    loaded.engines.push_back(std::move(rules));
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    for (const auto& file : options.yara) files.push_back(absolute(file));
    loaded.described.push_back({{"engine", "YARA"}, {"rules", files}});
  }
  if (options.clamav) {
    if (tell_waits) std::fprintf(stderr, "retroscan: loading ClamAV's database from %s ...\n", options.clamav->c_str());
    uint32_t signatures = 0;
    auto database = load_clamav_database(*options.clamav, signatures, error);
    if (!database) return error;
    loaded.engines.push_back(std::move(database));
    loaded.described.push_back(
        {{"engine", "ClamAV"}, {"database", absolute(*options.clamav)}, {"signatures", signatures}});
  }
  if (options.clamd) {
    std::string version;
    auto clamd = open_clamd(*options.clamd, options.clamd_timeout, version, error);
    if (!clamd) return error;
    loaded.engines.push_back(std::move(clamd));
    loaded.described.push_back({{"engine", "clamd"}, {"socket", absolute(*options.clamd)}, {"version", version}});
  }
  return {};
}

}  // namespace rs
