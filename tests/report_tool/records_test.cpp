// Reading the scanner's JSON records one line at a time: every kind the
// scanner writes, records with fields missing, of another type or new, and
// lines that are no record at all.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <variant>
#include <vector>

#include "report_tool/records.h"

namespace rs::report_tool {
namespace {

template <typename Kind>
Kind read_as(const std::string& line) {
  const ReadResult read = read_record(line);
  EXPECT_TRUE(read.record) << line << ": " << read.problem;
  if (!read.record || !std::holds_alternative<Kind>(*read.record)) {
    ADD_FAILURE() << "another kind of record: " << line;
    return {};
  }
  return std::get<Kind>(*read.record);
}

TEST(RecordsTest, StartRecordGivesTheDrivesAndTheMemoryDump) {
  const auto start = read_as<StartRecord>(
      R"j({"record":"start","version":"0.1.0","started":"2025-03-14T09:26:53+01:00","dos_words":["C:\\","-a"],)j"
      R"j("current_drive":"C","drives":[{"letter":"A","folder":null,"image":"/d/disk1.img","partition":null,)j"
      R"j("offset":0,"read_only":false},{"letter":"C","folder":"/home/ann/games","read_only":false},)j"
      R"j({"letter":"D","folder":null,"image":"/d/hd.img","partition":1,"offset":32256,"read_only":true}],)j"
      R"j("bios_disks":[],"memory":{"first_mcb":"0700","monitor":false,"source":"dump","file":"/d/dump.bin"}})j");
  EXPECT_EQ(start.version, "0.1.0");
  EXPECT_EQ(start.started, "2025-03-14T09:26:53+01:00");
  EXPECT_EQ(start.dos_words, (std::vector<std::string>{"C:\\", "-a"}));
  ASSERT_EQ(start.drives.size(), 3u);
  EXPECT_EQ(start.drives[0].image, "/d/disk1.img");
  EXPECT_FALSE(start.drives[0].partition);
  EXPECT_EQ(start.drives[1].folder, "/home/ann/games");
  EXPECT_EQ(start.drives[2].partition, 1);
  EXPECT_EQ(start.drives[2].offset, 32256u);
  EXPECT_TRUE(start.drives[2].read_only);
  EXPECT_EQ(start.memory_source, "dump");
  EXPECT_EQ(start.memory_file, "/d/dump.bin");
}

TEST(RecordsTest, InfectedFilesKeepTheirPlaceAndRepair) {
  const auto in_zip = read_as<FindRecord>(
      R"j({"record":"infected_file","dos_path":"C:\\CD\\SHARE.ISO\\DISKS.ZIP\\TETRIS.COM","host_path":"/c/share.iso",)j"
      R"j("inside":"DISKS.ZIP\\TETRIS.COM","virus":"648-B (COM)","row":24})j");
  EXPECT_EQ(in_zip.kind, FindKind::file);
  EXPECT_EQ(in_zip.place.dos_path, "C:\\CD\\SHARE.ISO\\DISKS.ZIP\\TETRIS.COM");
  EXPECT_EQ(in_zip.place.host_path, "/c/share.iso");
  EXPECT_EQ(in_zip.place.inside, "DISKS.ZIP\\TETRIS.COM");
  EXPECT_EQ(in_zip.virus, "648-B (COM)");
  EXPECT_EQ(in_zip.row, 24);
  EXPECT_TRUE(in_zip.engine.empty());
  EXPECT_FALSE(in_zip.outcome);

  const auto repaired = read_as<FindRecord>(
      R"j({"record":"infected_file","dos_path":"C:\\GAME.COM","host_path":null,"image":"/d/hd.img","partition":1,)j"
      R"j("offset":32256,"virus":"534 (COM)","row":64,"repair":{"result":"repaired","passes":1,)j"
      R"j("backup":"/b/d/hd.img/partition-1/GAME.COM"}})j");
  EXPECT_TRUE(repaired.place.host_path.empty());
  EXPECT_EQ(repaired.place.image, "/d/hd.img");
  EXPECT_EQ(repaired.place.partition, 1);
  EXPECT_EQ(repaired.place.offset, 32256u);
  ASSERT_TRUE(repaired.outcome);
  EXPECT_EQ(repaired.outcome->result, "repaired");
  EXPECT_EQ(repaired.outcome->passes, 1);
  EXPECT_EQ(repaired.outcome->backup, "/b/d/hd.img/partition-1/GAME.COM");
}

TEST(RecordsTest, BootSectorsOfDrivesAndOfImagesMetInTheWalk) {
  const auto of_drive = read_as<FindRecord>(
      R"j({"record":"boot_sector","drive":"A","bios_drive":"00h","image":"/d/disk1.img","sector":"boot",)j"
      R"j("chs":{"cylinder":0,"head":0,"sector":1},"virus":"Boot virus 3","row":2})j");
  EXPECT_EQ(of_drive.kind, FindKind::boot_sector);
  EXPECT_EQ(of_drive.drive, "A");
  EXPECT_EQ(of_drive.bios_drive, "00h");
  EXPECT_EQ(of_drive.place.image, "/d/disk1.img");
  EXPECT_EQ(of_drive.sector, "boot");
  EXPECT_EQ(of_drive.row, 2);

  const auto met = read_as<FindRecord>(
      R"j({"record":"boot_sector","dos_path":"C:\\DISKS\\HD.IMG\\PART2","host_path":"/d/hd.img","inside":"PART2",)j"
      R"j("sector":"boot","virus":"Boot virus 5","row":4})j");
  EXPECT_TRUE(met.drive.empty());
  EXPECT_EQ(met.place.inside, "PART2");
  EXPECT_EQ(met.virus, "Boot virus 5");
}

TEST(RecordsTest, ResidentVirusesAreFindsInMemory) {
  const auto neutralised = read_as<FindRecord>(
      R"j({"record":"resident","entry":3,"segment":"9880","search":"top of memory",)j"
      R"j("neutralised":[{"address":"9880:0276","bytes":"CD 6D CA 02 00"}]})j");
  EXPECT_EQ(neutralised.kind, FindKind::memory);
  EXPECT_EQ(neutralised.row, 3);
  EXPECT_EQ(neutralised.segment, "9880");
  EXPECT_TRUE(neutralised.neutralised);
  EXPECT_FALSE(neutralised.outcome);

  const auto left = read_as<FindRecord>(
      R"j({"record":"resident","entry":0,"segment":"3000","search":"memory block chain","neutralised":[],)j"
      R"j("left_alone":"no writes for it"})j");
  EXPECT_FALSE(left.neutralised);
  ASSERT_TRUE(left.outcome);
  EXPECT_EQ(left.outcome->result, "left_alone");
  EXPECT_EQ(left.outcome->reason, "no writes for it");
}

TEST(RecordsTest, NotExaminedSummaryEndAndFileRecords) {
  const auto drive = read_as<NotExaminedRecord>(
      R"j({"record":"not_examined","what":"drive","drive":"X","reason":"no_such_drive"})j");
  EXPECT_EQ(drive.what, "drive");
  EXPECT_EQ(drive.drive, "X");
  EXPECT_EQ(drive.reason, "no_such_drive");
  const auto member = read_as<NotExaminedRecord>(
      R"j({"record":"not_examined","what":"file","dos_path":"C:\\G.ZIP\\S.COM","host_path":"/c/g.zip",)j"
      R"j("inside":"S.COM","reason":"encrypted"})j");
  EXPECT_EQ(member.place.inside, "S.COM");

  const auto summary = read_as<SummaryRecord>(
      R"j({"record":"summary","drive":"C","directories":3,"files":5,"files_seen":8,"hidden":0,"programs":5,)j"
      R"j("infected":2,"boot_infections":0,"hits":[],"not_examined":1,"repaired":0})j");
  EXPECT_EQ(summary.drive, "C");
  EXPECT_EQ(summary.directories, 3u);
  EXPECT_EQ(summary.files, 5u);
  EXPECT_EQ(summary.files_seen, 8u);

  EXPECT_EQ(read_as<EndRecord>(R"j({"record":"end","status":3,"infected_files":2})j").status, 3);
  const auto listed = read_as<FileRecord>(
      R"j({"record":"file","dos_path":"C:\\G.ZIP\\A.COM","host_path":"/c/g.zip","inside":"A.COM","size":10})j");
  EXPECT_EQ(listed.place.inside, "A.COM");
}

// Later versions add fields and engines; a field of another type is as good
// as missing, and a record without its fields still reads.
TEST(RecordsTest, MissingNewAndMistypedFieldsAreTolerated) {
  const auto yara = read_as<FindRecord>(
      R"j({"record":"infected_file","dos_path":"C:\\A.COM","host_path":"/c/a.com","engine":"yara","rule":"Planted",)j"
      R"j("namespace":"tests","tags":["x"],"meta":{"author":"ann"},"names":["a.com"],"sha256":"00"})j");
  EXPECT_EQ(yara.engine, "yara");
  EXPECT_EQ(yara.virus, "Planted");
  EXPECT_EQ(yara.rule_namespace, "tests");
  EXPECT_FALSE(yara.row);
  EXPECT_EQ(yara.place.names, (std::vector<std::string>{"a.com"}));

  const auto clamav = read_as<FindRecord>(R"j({"record":"infected_file","engine":"clamav","signature":"Inert.Test"})j");
  EXPECT_EQ(clamav.virus, "Inert.Test");

  const auto mistyped = read_as<FindRecord>(
      R"j({"record":"infected_file","dos_path":7,"row":"24","partition":"1","repair":"repaired","virus":null})j");
  EXPECT_TRUE(mistyped.place.dos_path.empty());
  EXPECT_FALSE(mistyped.row);
  EXPECT_FALSE(mistyped.place.partition);
  EXPECT_FALSE(mistyped.outcome);
  EXPECT_TRUE(mistyped.virus.empty());

  EXPECT_FALSE(read_as<EndRecord>(R"j({"record":"end"})j").status);
  EXPECT_EQ(read_as<SummaryRecord>(R"j({"record":"summary","files":-4})j").files, 0u);
}

TEST(RecordsTest, EngineFindsInFilesBootSectorsAndMemory) {
  const auto in_file = read_as<FindRecord>(
      R"j({"record":"engine_find","found_in":"file","dos_path":"C:\\DISK.IMG\\GAMES.ZIP\\PLANT.COM",)j"
      R"j("host_path":"/d/disk.img","inside":"GAMES.ZIP\\PLANT.COM","names":["games.zip","plant.com"],"kind":"COM",)j"
      R"j("engine":"YARA","rule":"Planted","namespace":"default","tags":["planted"],"meta":{"weight":7}})j");
  EXPECT_EQ(in_file.kind, FindKind::file);
  EXPECT_EQ(in_file.engine, "YARA");
  EXPECT_EQ(in_file.virus, "Planted");
  EXPECT_EQ(in_file.rule_namespace, "default");
  EXPECT_EQ(in_file.place.names, (std::vector<std::string>{"games.zip", "plant.com"}));

  const auto of_drive = read_as<FindRecord>(
      R"j({"record":"engine_find","found_in":"boot_sector","drive":"C","image":"/d/hd.img","sector":"partition",)j"
      R"j("kind":"sector","engine":"clamd","signature":"Test.Sample-1.UNOFFICIAL"})j");
  EXPECT_EQ(of_drive.kind, FindKind::boot_sector);
  EXPECT_EQ(of_drive.drive, "C");
  EXPECT_EQ(of_drive.place.image, "/d/hd.img");
  EXPECT_EQ(of_drive.sector, "partition");
  EXPECT_EQ(of_drive.virus, "Test.Sample-1.UNOFFICIAL");

  const auto in_memory = read_as<FindRecord>(
      R"j({"record":"engine_find","found_in":"memory","memory_file":"/d/dump.bin","kind":"memory",)j"
      R"j("engine":"ClamAV","signature":"Test.Sample-1"})j");
  EXPECT_EQ(in_memory.kind, FindKind::memory);
  EXPECT_EQ(in_memory.memory_file, "/d/dump.bin");
  EXPECT_EQ(in_memory.engine, "ClamAV");
}

TEST(RecordsTest, ContainerRecordsGiveTheirFormatHowTheyWereReadAndTheirCounts) {
  const auto container = read_as<ContainerRecord>(
      R"j({"record":"container","dos_path":"C:\\GAMES.ZIP\\DISK1.IMD","host_path":"/c/games.zip",)j"
      R"j("inside":"DISK1.IMD","names":["Disk 1.imd"],"format":"ImageDisk","read":"damaged","members":4,)j"
      R"j("examined":3,"infected":1,"boot_sectors":1,"engine_finds":2,)j"
      R"j("not_examined":{"encrypted":1,"too_deep":"2","unreadable":0}})j");
  EXPECT_EQ(container.place.host_path, "/c/games.zip");
  EXPECT_EQ(container.place.names, (std::vector<std::string>{"Disk 1.imd"}));
  EXPECT_EQ(container.format, "ImageDisk");
  EXPECT_EQ(container.read, "damaged");
  EXPECT_EQ(container.members, 4u);
  EXPECT_EQ(container.examined, 3u);
  EXPECT_EQ(container.infected, 1u);
  EXPECT_EQ(container.boot_sectors, 1u);
  EXPECT_EQ(container.engine_finds, 2u);
  EXPECT_EQ(container.not_examined, (std::map<std::string, uint64_t>{{"encrypted", 1}})) << "counts that are none";

  const auto engine_miss = read_as<NotExaminedRecord>(
      R"j({"record":"not_examined","what":"file","dos_path":"C:\\LARGE.COM","host_path":"/c/large.com",)j"
      R"j("kind":"COM","reason":"engine_limit","engine":"clamd","detail":"INSTREAM size limit exceeded."})j");
  EXPECT_EQ(engine_miss.engine, "clamd");
  EXPECT_EQ(engine_miss.detail, "INSTREAM size limit exceeded.");
}

// A name that is not UTF-8 comes with its exact bytes: those are kept, and
// a companion that is no base64 is passed over.
TEST(RecordsTest, ExactBytesOfNamesComeFromTheirBase64) {
  const auto find = read_as<FindRecord>(
      "{\"record\":\"infected_file\",\"dos_path\":\"C:\\\\CAF~1.ZIP\\\\A.COM\","
      "\"host_path\":\"/c/caf\uFFFD.zip\",\"host_path_base64\":\"L2MvY2Fm6Szip\","
      "\"image_form\":\"ImageDisk\",\"inside\":\"A.COM\","
      "\"names\":[\"d\uFFFDsk/a.com\",\"b.com\"],\"names_base64\":[\"ZOlzay9hLmNvbQ==\",null]}");
  EXPECT_EQ(find.place.host_path, "/c/caf\uFFFD.zip") << "not base64: the text as it is";
  EXPECT_EQ(find.place.names, (std::vector<std::string>{"d\xE9sk/a.com", "b.com"}));
  EXPECT_EQ(find.place.image_form, "ImageDisk");

  const auto start = read_as<StartRecord>(
      R"j({"record":"start","drives":[{"letter":"A","folder":null,"image":"/d/\uFFFD.imd","image_base64":"L2Qv6S5pbWQ=",)j"
      R"j("image_form":"ImageDisk","partition":null,"offset":0,"read_only":true}],)j"
      R"j("engines":[{"engine":"YARA","rules":["/r.yar"]},{"engine":"clamd","socket":"/run/c"}]})j");
  ASSERT_EQ(start.drives.size(), 1u);
  EXPECT_EQ(start.drives[0].image, "/d/\xE9.imd");
  EXPECT_EQ(start.drives[0].image_form, "ImageDisk");
  EXPECT_EQ(start.engines, (std::vector<std::string>{"YARA", "clamd"}));
}

TEST(RecordsTest, LinesThatAreNoRecordAreToldWhy) {
  struct Case {
    const char* line;
    const char* problem;
  };
  const Case cases[] = {
      {R"j({"record":"end","status":0)j", "not a JSON text (a broken or cut line)"},
      {"", "not a JSON text (a broken or cut line)"},
      {R"j(["record","end"])j", "not a JSON object"},
      {R"j({"status":0})j", "no \"record\" field"},
      {R"j({"record":3})j", "no \"record\" field"},
      {R"j({"record":"restore","result":"done"})j", "record \"restore\" is not known to this version"},
  };
  for (const Case& c : cases) {
    const ReadResult read = read_record(c.line);
    EXPECT_FALSE(read.record) << c.line;
    EXPECT_EQ(read.problem, c.problem) << c.line;
  }
}

TEST(RecordsTest, BytesThatAreNotUtf8AndCarriageReturnsDoNotLoseTheRecord) {
  const auto find = read_as<FindRecord>("{\"record\":\"infected_file\",\"host_path\":\"/c/caf\xE9.com\"}\r");
  EXPECT_EQ(find.place.host_path, "/c/caf\xEF\xBF\xBD.com");
}

}  // namespace
}  // namespace rs::report_tool
