#include "host/engines/yara_rules.h"

#include <yara.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string_view>

namespace rs {

namespace {

constexpr std::string_view ENGINE = "YARA";
constexpr std::string_view DEFAULT_NAMESPACE = "default";
constexpr std::string_view COMPILED_MARK = "YARA";  // what yarac's files begin with
constexpr int SCAN_TIMEOUT_SECONDS = 60;

// The external variables rules see, and the subject's field each comes from.
struct RuleVariable {
  const char* name;
  std::string EngineSubject::*field;
};

constexpr std::array<RuleVariable, 4> RULE_VARIABLES = {{
    {"dos_path", &EngineSubject::dos_path},
    {"host_path", &EngineSubject::host_path},
    {"kind", &EngineSubject::kind},
    {"boot_sector", &EngineSubject::sector},
}};

// libyara is set up once for each set of rules that uses it; it counts.
class YaraLibrary {
 public:
  YaraLibrary() : ready_(yr_initialize() == ERROR_SUCCESS) {}
  ~YaraLibrary() {
    if (ready_) yr_finalize();
  }
  YaraLibrary(const YaraLibrary&) = delete;
  YaraLibrary& operator=(const YaraLibrary&) = delete;
  bool ready() const { return ready_; }

 private:
  bool ready_;
};

struct RulesDeleter {
  void operator()(YR_RULES* rules) const { yr_rules_destroy(rules); }
};
struct ScannerDeleter {
  void operator()(YR_SCANNER* scanner) const { yr_scanner_destroy(scanner); }
};
struct CompilerDeleter {
  void operator()(YR_COMPILER* compiler) const { yr_compiler_destroy(compiler); }
};
struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

using RulesPointer = std::unique_ptr<YR_RULES, RulesDeleter>;
using ScannerPointer = std::unique_ptr<YR_SCANNER, ScannerDeleter>;

// One set of rules and the scanner that runs it, made once.
struct RuleSet {
  RulesPointer rules;
  ScannerPointer scanner;
};

std::vector<EngineMeta> metas_of(const YR_RULE* rule) {
  std::vector<EngineMeta> metas;
  const YR_META* meta = nullptr;
  yr_rule_metas_foreach(rule, meta) {
    EngineMeta value;
    value.name = meta->identifier;
    switch (meta->type) {
      case META_TYPE_STRING:
        value.type = EngineMeta::Type::text;
        value.text = meta->string ? meta->string : "";
        break;
      case META_TYPE_BOOLEAN:
        value.type = EngineMeta::Type::flag;
        value.flag = meta->integer != 0;
        break;
      default:
        value.type = EngineMeta::Type::number;
        value.number = meta->integer;
        break;
    }
    metas.push_back(std::move(value));
  }
  return metas;
}

int on_scan_message(YR_SCAN_CONTEXT*, int message, void* message_data, void* user_data) {
  if (message != CALLBACK_MSG_RULE_MATCHING) return CALLBACK_CONTINUE;
  const auto* rule = static_cast<const YR_RULE*>(message_data);
  EngineMatch match;
  match.engine = ENGINE;
  match.name = rule->identifier;
  match.rule_namespace = rule->ns && rule->ns->name ? rule->ns->name : "";
  const char* tag = nullptr;
  yr_rule_tags_foreach(rule, tag) { match.tags.emplace_back(tag); }
  match.meta = metas_of(rule);
  static_cast<EngineAnswer*>(user_data)->matches.push_back(std::move(match));
  return CALLBACK_CONTINUE;
}

std::string scan_error_text(int error) {
  switch (error) {
    case ERROR_SCAN_TIMEOUT: return "the rules took longer than " + std::to_string(SCAN_TIMEOUT_SECONDS) + " s";
    case ERROR_TOO_MANY_MATCHES: return "a string of the rules matched too many times";
    case ERROR_INSUFFICIENT_MEMORY: return "not enough memory";
    default: return "libyara error " + std::to_string(error);
  }
}

class YaraRules : public SignatureEngine {
 public:
  YaraRules(std::unique_ptr<YaraLibrary> library, std::vector<RuleSet> sets)
      : library_(std::move(library)), sets_(std::move(sets)) {}
  ~YaraRules() override {
    sets_.clear();  // the rules go before the library
  }

  void scan(std::span<const uint8_t> bytes, const EngineSubject& subject, EngineAnswer& answer) override {
    for (const RuleSet& set : sets_) {
      YR_SCANNER* scanner = set.scanner.get();
      // Rules compiled elsewhere may lack a variable: it is left out.
      for (const RuleVariable& variable : RULE_VARIABLES) {
        static_cast<void>(yr_scanner_define_string_variable(scanner, variable.name, (subject.*variable.field).c_str()));
      }
      yr_scanner_set_callback(scanner, on_scan_message, &answer);
      const int error = yr_scanner_scan_mem(scanner, bytes.data(), bytes.size());
      if (error != ERROR_SUCCESS) answer.misses.push_back({std::string(ENGINE), EngineMissReason::failed, scan_error_text(error)});
    }
  }

 private:
  std::unique_ptr<YaraLibrary> library_;
  std::vector<RuleSet> sets_;
};

// The first error the compiler reports, where it stands: a line of the file
// given, or of a file it includes.
struct CompileErrors {
  std::string file;
  std::string first;

  static void take(int level, const char* file_name, int line, const YR_RULE*, const char* message, void* data) {
    auto& errors = *static_cast<CompileErrors*>(data);
    if (level != YARA_ERROR_LEVEL_ERROR || !errors.first.empty()) return;
    const std::string where = file_name && errors.file != file_name ? std::string(file_name) + " " : std::string();
    errors.first = where + "line " + std::to_string(line) + ": " + message;
  }
};

bool compiled_rules(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::array<char, COMPILED_MARK.size()> head{};
  file.read(head.data(), head.size());
  return file.gcount() == static_cast<std::streamsize>(head.size()) &&
         std::string_view(head.data(), head.size()) == COMPILED_MARK;
}

bool add_set(RulesPointer rules, std::vector<RuleSet>& sets, std::string& error) {
  YR_SCANNER* scanner = nullptr;
  if (yr_scanner_create(rules.get(), &scanner) != ERROR_SUCCESS) {
    error = "--yara: the rules cannot be run (not enough memory)";
    return false;
  }
  yr_scanner_set_timeout(scanner, SCAN_TIMEOUT_SECONDS);
  sets.push_back({std::move(rules), ScannerPointer(scanner)});
  return true;
}

bool load_compiled(const std::string& path, std::vector<RuleSet>& sets, std::string& error) {
  YR_RULES* rules = nullptr;
  const int result = yr_rules_load(path.c_str(), &rules);
  if (result != ERROR_SUCCESS) {
    error = "--yara " + path + ": " +
            (result == ERROR_UNSUPPORTED_FILE_VERSION ? "compiled by another version of YARA"
             : result == ERROR_COULD_NOT_OPEN_FILE    ? "the file cannot be read"
                                                      : "the compiled rules are damaged");
    return false;
  }
  return add_set(RulesPointer(rules), sets, error);
}

bool compile_sources(const std::vector<std::string>& sources, std::vector<RuleSet>& sets, std::string& error) {
  YR_COMPILER* raw = nullptr;
  if (yr_compiler_create(&raw) != ERROR_SUCCESS) {
    error = "--yara: no memory for the compiler";
    return false;
  }
  const std::unique_ptr<YR_COMPILER, CompilerDeleter> compiler(raw);
  CompileErrors errors;
  yr_compiler_set_callback(raw, CompileErrors::take, &errors);
  for (const RuleVariable& variable : RULE_VARIABLES) {
    static_cast<void>(yr_compiler_define_string_variable(raw, variable.name, ""));
  }
  for (const std::string& path : sources) {
    const std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
      error = "--yara " + path + ": the file cannot be read";
      return false;
    }
    errors.file = path;
    if (yr_compiler_add_file(raw, file.get(), DEFAULT_NAMESPACE.data(), path.c_str()) != 0) {
      error = "--yara " + path + ": " + errors.first;
      return false;
    }
  }
  YR_RULES* rules = nullptr;
  if (yr_compiler_get_rules(raw, &rules) != ERROR_SUCCESS) {
    error = "--yara: no memory for the compiled rules";
    return false;
  }
  return add_set(RulesPointer(rules), sets, error);
}

}  // namespace

std::unique_ptr<SignatureEngine> load_yara_rules(const std::vector<std::string>& files, std::string& error) {
  auto library = std::make_unique<YaraLibrary>();
  if (!library->ready()) {
    error = "--yara: libyara cannot be set up";
    return nullptr;
  }
  std::vector<RuleSet> sets;
  std::vector<std::string> sources;
  for (const std::string& path : files) {
    if (!compiled_rules(path)) {
      sources.push_back(path);
    } else if (!load_compiled(path, sets, error)) {
      return nullptr;
    }
  }
  if (!sources.empty() && !compile_sources(sources, sets, error)) return nullptr;
  return std::make_unique<YaraRules>(std::move(library), std::move(sets));
}

}  // namespace rs
