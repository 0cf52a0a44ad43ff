#include "host/engines/clamav_database.h"

#include <clamav.h>

#include <string_view>

namespace rs {

namespace {

constexpr std::string_view ENGINE = "ClamAV";

// libclamav's messages go to one callback for the whole process: its errors
// are kept for the line that says why a database did not load, and nothing
// is written to the terminal the screen is drawn on.
std::string& last_library_error() {
  static std::string text;
  return text;
}

void on_library_message(enum cl_msg severity, const char*, const char* message, void*) {
  if (severity != CL_MSG_ERROR || message == nullptr) return;
  std::string text = message;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  last_library_error() = text;
}

struct EngineDeleter {
  void operator()(cl_engine* engine) const { cl_engine_free(engine); }
};
using EnginePointer = std::unique_ptr<cl_engine, EngineDeleter>;

class ClamavDatabase : public SignatureEngine {
 public:
  ClamavDatabase(EnginePointer engine, uint64_t limit) : engine_(std::move(engine)), limit_(limit) {}

  void scan(std::span<const uint8_t> bytes, const EngineSubject& subject, EngineAnswer& answer) override {
    if (bytes.empty()) return;
    if (limit_ != 0 && bytes.size() > limit_) {
      answer.misses.push_back({std::string(ENGINE), EngineMissReason::over_limit,
                               "more than the " + std::to_string(limit_) + " bytes its engine takes"});
      return;
    }
    cl_fmap_t* map = cl_fmap_open_memory(bytes.data(), bytes.size());
    if (map == nullptr) {
      answer.misses.push_back({std::string(ENGINE), EngineMissReason::failed, "not enough memory"});
      return;
    }
    cl_scan_options options{};
    options.general = CL_SCAN_GENERAL_HEURISTICS;
    options.parse = ~static_cast<uint32_t>(CL_SCAN_PARSE_ARCHIVE);
    const char* name = nullptr;
    unsigned long scanned = 0;
    const cl_error_t result =
        cl_scanmap_callback(map, subject.dos_path.c_str(), &name, &scanned, engine_.get(), &options, nullptr);
    cl_fmap_close(map);
    if (result == CL_VIRUS) {
      EngineMatch match;
      match.engine = ENGINE;
      match.name = name ? name : "";
      answer.matches.push_back(std::move(match));
    } else if (result != CL_CLEAN) {
      answer.misses.push_back({std::string(ENGINE), EngineMissReason::failed, cl_strerror(result)});
    }
  }

 private:
  EnginePointer engine_;
  uint64_t limit_;
};

}  // namespace

std::unique_ptr<SignatureEngine> load_clamav_database(const std::string& path, uint32_t& signatures,
                                                      std::string& error) {
  cl_set_clcb_msg(on_library_message);
  const std::string where = "--clamav " + path + ": ";
  if (const cl_error_t ready = cl_init(CL_INIT_DEFAULT); ready != CL_SUCCESS) {
    error = where + "libclamav cannot be set up (" + cl_strerror(ready) + ")";
    return nullptr;
  }
  EnginePointer engine(cl_engine_new());
  if (!engine) {
    error = where + "no memory for ClamAV's engine";
    return nullptr;
  }
  last_library_error().clear();
  unsigned int loaded = 0;
  if (const cl_error_t result = cl_load(path.c_str(), engine.get(), &loaded, CL_DB_STDOPT); result != CL_SUCCESS) {
    error = where + "the database does not load (" +
            (last_library_error().empty() ? std::string(cl_strerror(result)) : last_library_error()) + ")";
    return nullptr;
  }
  if (loaded == 0) {
    error = where + "no signatures there";
    return nullptr;
  }
  if (const cl_error_t result = cl_engine_compile(engine.get()); result != CL_SUCCESS) {
    error = where + "the database does not compile (" + cl_strerror(result) + ")";
    return nullptr;
  }
  int failed = 0;
  const long long limit = cl_engine_get_num(engine.get(), CL_ENGINE_MAX_FILESIZE, &failed);
  signatures = loaded;
  return std::make_unique<ClamavDatabase>(std::move(engine), failed == 0 && limit > 0 ? static_cast<uint64_t>(limit) : 0);
}

}  // namespace rs
