#include "host/containers/compressed_file.h"

#include <mspack.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "host/containers/archive_content.h"
#include "host/containers/content_tree.h"
#include "host/spill/spool.h"

namespace rs {

namespace {

// The two ends libmspack reads from and writes to, handed to it as its
// "file names".
struct Stream {
  const SectorStore* input = nullptr;
  uint64_t position = 0;
  Spool* output = nullptr;
  ExpansionBudget* budget = nullptr;
  bool over_budget = false;
};

Stream& stream_of(mspack_file* file) { return *reinterpret_cast<Stream*>(file); }

mspack_file* stream_open(mspack_system*, const char* name, int) {
  return reinterpret_cast<mspack_file*>(const_cast<char*>(name));
}

void stream_close(mspack_file*) {}

int stream_read(mspack_file* file, void* buffer, int bytes) {
  Stream& s = stream_of(file);
  if (!s.input || bytes < 0) return -1;
  const uint64_t left = s.input->size() - std::min(s.position, s.input->size());
  const auto n = static_cast<size_t>(std::min<uint64_t>(left, static_cast<uint64_t>(bytes)));
  if (!s.input->read(s.position, {static_cast<uint8_t*>(buffer), n})) return -1;
  s.position += n;
  return static_cast<int>(n);
}

int stream_write(mspack_file* file, void* buffer, int bytes) {
  Stream& s = stream_of(file);
  if (!s.output || bytes < 0) return -1;
  const auto n = static_cast<size_t>(bytes);
  if (!s.budget->take(n) || !s.output->append({static_cast<const uint8_t*>(buffer), n})) {
    s.over_budget = true;
    return -1;
  }
  return bytes;
}

int stream_seek(mspack_file* file, off_t offset, int mode) {
  Stream& s = stream_of(file);
  if (!s.input) return -1;
  const auto size = static_cast<off_t>(s.input->size());
  const off_t from = mode == MSPACK_SYS_SEEK_START ? 0 : mode == MSPACK_SYS_SEEK_CUR ? static_cast<off_t>(s.position) : size;
  if (offset < -from || from + offset > size) return -1;
  s.position = static_cast<uint64_t>(from + offset);
  return 0;
}

off_t stream_tell(mspack_file* file) { return static_cast<off_t>(stream_of(file).position); }

void stream_message(mspack_file*, const char*, ...) {}

void* stream_alloc(mspack_system*, size_t bytes) { return std::malloc(bytes); }
void stream_free(void* pointer) { std::free(pointer); }
void stream_copy(void* from, void* to, size_t bytes) { std::memmove(to, from, bytes); }

mspack_system stream_system() {
  mspack_system system{};
  system.open = stream_open;
  system.close = stream_close;
  system.read = stream_read;
  system.write = stream_write;
  system.seek = stream_seek;
  system.tell = stream_tell;
  system.message = stream_message;
  system.alloc = stream_alloc;
  system.free = stream_free;
  system.copy = stream_copy;
  return system;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// "SETUP.EX_" with the kept letter 'e' is "SETUP.EXE"; without a letter the
// "_" goes.
std::string restored_name(std::string name, char missing) {
  if (!name.empty() && name.back() == '_') {
    name.pop_back();
    if (missing != '\0') name.push_back(upper(missing));
  }
  if (!name.empty() && name.back() == '.') name.pop_back();
  return name.empty() ? "DATA" : name;
}

struct Expanded {
  bool done = false;
  std::string name;
};

Expanded expand_szdd(mspack_system& system, Stream& in, Stream& out, const std::string& file_name) {
  Expanded expanded;
  msszdd_decompressor* szdd = mspack_create_szdd_decompressor(&system);
  if (!szdd) return expanded;
  if (msszddd_header* header = szdd->open(szdd, reinterpret_cast<const char*>(&in))) {
    expanded.name = restored_name(file_name, header->missing_char);
    expanded.done = szdd->extract(szdd, header, reinterpret_cast<const char*>(&out)) == MSPACK_ERR_OK;
    szdd->close(szdd, header);
  }
  mspack_destroy_szdd_decompressor(szdd);
  return expanded;
}

Expanded expand_kwaj(mspack_system& system, Stream& in, Stream& out, const std::string& file_name) {
  Expanded expanded;
  mskwaj_decompressor* kwaj = mspack_create_kwaj_decompressor(&system);
  if (!kwaj) return expanded;
  if (mskwajd_header* header = kwaj->open(kwaj, reinterpret_cast<const char*>(&in))) {
    expanded.name = header->filename ? std::string(header->filename) : restored_name(file_name, '\0');
    expanded.done = kwaj->extract(kwaj, header, reinterpret_cast<const char*>(&out)) == MSPACK_ERR_OK;
    kwaj->close(kwaj, header);
  }
  mspack_destroy_kwaj_decompressor(kwaj);
  return expanded;
}

using Expand = Expanded (*)(mspack_system& system, Stream& in, Stream& out, const std::string& file_name);

ContainerContent open_compressed_file(const ContainerSource& source, Expand expand) {
  auto spool = std::make_shared<Spool>();
  mspack_system system = stream_system();
  Stream in{source.file.get()};
  Stream out{nullptr, 0, spool.get(), &source.budget};
  const Expanded expanded = expand(system, in, out, source.name);
  ContainerContent content;
  OpenedContainer& result = content.opened;
  if (!expanded.done) {
    result.read = out.over_budget ? ContainerRead::cut_short : ContainerRead::damaged;
    return content;
  }
  std::vector<std::string> names = content_path_names(expanded.name);
  ContentTree tree;
  ContentNode& node = tree.node(tree.add_file(0, names.empty() ? "DATA" : names.back()));
  node.size = static_cast<uint32_t>(std::min<uint64_t>(spool->size(), UINT32_MAX));
  node.pieces = {{false, 0, spool->size()}};
  node.kept = spool->size() <= ENTRY_LOAD_LIMIT || container_format(spool, source.decoders);
  if (!node.kept) spool->truncate(0);
  tree.finish();
  result.drive = make_content_drive(std::move(tree), source.file, spool);
  return content;
}

}  // namespace

ContainerContent open_szdd(const ContainerSource& source) { return open_compressed_file(source, expand_szdd); }

ContainerContent open_kwaj(const ContainerSource& source) { return open_compressed_file(source, expand_kwaj); }

}  // namespace rs
