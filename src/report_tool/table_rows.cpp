#include "report_tool/table_rows.h"

namespace rs::report_tool {

namespace {

// Numbers that may be absent or negative, as one field: 0 for none, else
// the number plus one (plus 2^32 for the signed ones).
constexpr uint64_t SIGNED_BIAS = uint64_t{1} << 32;

void put_optional(RowSpool::Writer& out, const std::optional<uint64_t>& value) {
  out.number(value && *value < UINT64_MAX ? *value + 1 : 0);
}

std::optional<uint64_t> get_optional(RowSpool::Reader& in) {
  const uint64_t value = in.number();
  if (value == 0) return std::nullopt;
  return value - 1;
}

void put_signed(RowSpool::Writer& out, int64_t value) { out.number(static_cast<uint64_t>(value + int64_t{SIGNED_BIAS})); }

int32_t get_signed(RowSpool::Reader& in) {
  const int64_t value = static_cast<int64_t>(in.number()) - int64_t{SIGNED_BIAS};
  return value < INT32_MIN || value > INT32_MAX ? -1 : static_cast<int32_t>(value);
}

std::optional<int> get_optional_signed(RowSpool::Reader& in) {
  if (in.number() == 0) return std::nullopt;
  return get_signed(in);
}

void put_optional_signed(RowSpool::Writer& out, const std::optional<int>& value) {
  out.number(value ? 1 : 0);
  if (value) put_signed(out, *value);
}

void put_texts(RowSpool::Writer& out, const std::vector<std::string>& texts) {
  out.number(texts.size());
  for (const std::string& text : texts) out.text(text);
}

void get_texts(RowSpool::Reader& in, std::vector<std::string>& texts) {
  texts.clear();
  for (uint64_t n = in.number(); n > 0 && !in.failed(); --n) texts.push_back(in.text());
}

void put_place(RowSpool::Writer& out, const PlaceRow& place) {
  out.text(place.host_path).text(place.image);
  put_signed(out, place.partition);
  out.number(place.offset).text(place.image_form).text(place.below).text(place.dos_path).number(place.names_given);
}

void get_place(RowSpool::Reader& in, PlaceRow& place) {
  in.text(place.host_path);
  in.text(place.image);
  place.partition = get_signed(in);
  place.offset = in.number();
  in.text(place.image_form);
  in.text(place.below);
  in.text(place.dos_path);
  place.names_given = in.number() != 0;
}

}  // namespace

std::string below_text(std::string_view below) {
  std::string text(below);
  for (char& c : text) {
    if (c == NAME_SEPARATOR) c = '/';
  }
  return text;
}

const DriveEntry* RunRow::drive(std::string_view letter) const {
  for (const DriveEntry& entry : drives) {
    if (entry.letter == letter) return &entry;
  }
  return nullptr;
}

std::string status_text(const RunRow& run) {
  if (!run.ended) return "no end record";
  return run.status ? std::to_string(*run.status) : "not given";
}

void write_row(RowSpool::Writer& out, const RunRow& row) {
  out.number(row.number).text(row.source).number(row.has_start).text(row.started).text(row.version);
  put_texts(out, row.dos_words);
  out.number(row.drives.size());
  for (const DriveEntry& drive : row.drives) {
    out.text(drive.letter).text(drive.folder).text(drive.image);
    put_optional_signed(out, drive.partition);
    out.number(drive.offset).text(drive.image_form).number(drive.read_only);
  }
  out.text(row.memory_file);
  put_texts(out, row.engines);
  out.number(row.ended);
  put_optional_signed(out, row.status);
  out.number(row.lists_files).number(row.has_containers);
  RecordCounts counts = row;
  for (const uint64_t* count : counts.all()) out.number(*count);
}

void read_row(RowSpool::Reader& in, RunRow& row) {
  row.number = static_cast<uint32_t>(in.number());
  in.text(row.source);
  row.has_start = in.number() != 0;
  in.text(row.started);
  in.text(row.version);
  get_texts(in, row.dos_words);
  row.drives.clear();
  for (uint64_t n = in.number(); n > 0 && !in.failed(); --n) {
    DriveEntry drive;
    in.text(drive.letter);
    in.text(drive.folder);
    in.text(drive.image);
    drive.partition = get_optional_signed(in);
    drive.offset = in.number();
    in.text(drive.image_form);
    drive.read_only = in.number() != 0;
    row.drives.push_back(std::move(drive));
  }
  in.text(row.memory_file);
  get_texts(in, row.engines);
  row.ended = in.number() != 0;
  row.status = get_optional_signed(in);
  row.lists_files = in.number() != 0;
  row.has_containers = in.number() != 0;
  for (uint64_t* count : row.all()) *count = in.number();
}

void write_row(RowSpool::Writer& out, const FindRow& row) {
  out.number(row.run).number(static_cast<uint64_t>(row.kind));
  put_place(out, row.place);
  out.text(row.virus).text(row.engine).text(row.rule_namespace);
  put_signed(out, row.row);
  out.text(row.action).text(row.reason).text(row.backup).text(row.drive).text(row.bios_drive).text(row.sector);
  put_optional(out, row.byte_offset);
  out.text(row.partition_folder).text(row.segment);
}

void read_row(RowSpool::Reader& in, FindRow& row) {
  row.run = static_cast<uint32_t>(in.number());
  const uint64_t kind = in.number();
  row.kind = kind == 1 ? FindKind::boot_sector : kind == 2 ? FindKind::memory : FindKind::file;
  get_place(in, row.place);
  in.text(row.virus);
  in.text(row.engine);
  in.text(row.rule_namespace);
  row.row = get_signed(in);
  in.text(row.action);
  in.text(row.reason);
  in.text(row.backup);
  in.text(row.drive);
  in.text(row.bios_drive);
  in.text(row.sector);
  row.byte_offset = get_optional(in);
  in.text(row.partition_folder);
  in.text(row.segment);
}

void write_row(RowSpool::Writer& out, const NotExaminedRow& row) {
  out.number(row.run).text(row.what).text(row.reason).text(row.drive);
  put_place(out, row.place);
  out.text(row.engine).text(row.detail);
}

void read_row(RowSpool::Reader& in, NotExaminedRow& row) {
  row.run = static_cast<uint32_t>(in.number());
  in.text(row.what);
  in.text(row.reason);
  in.text(row.drive);
  get_place(in, row.place);
  in.text(row.engine);
  in.text(row.detail);
}

void write_row(RowSpool::Writer& out, const ContainerRow& row) {
  out.number(row.run).text(row.host_file).number(row.mounted);
  put_signed(out, row.partition);
  out.text(row.below).text(row.format).text(row.read);
  put_optional(out, row.members);
  put_optional(out, row.examined);
  out.number(row.infected).number(row.boot_sectors).number(row.engine_finds).number(row.not_examined.size());
  for (const auto& [reason, count] : row.not_examined) out.text(reason).number(count);
}

void read_row(RowSpool::Reader& in, ContainerRow& row) {
  row.run = static_cast<uint32_t>(in.number());
  in.text(row.host_file);
  row.mounted = in.number() != 0;
  row.partition = get_signed(in);
  in.text(row.below);
  in.text(row.format);
  in.text(row.read);
  row.members = get_optional(in);
  row.examined = get_optional(in);
  row.infected = in.number();
  row.boot_sectors = in.number();
  row.engine_finds = in.number();
  row.not_examined.clear();
  for (uint64_t n = in.number(); n > 0 && !in.failed(); --n) {
    std::string reason = in.text();
    row.not_examined[reason] = in.number();
  }
}

}  // namespace rs::report_tool
