// The tables made of records: runs told apart, finds with their places, and
// containers with counts gathered from the records that name them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report_tool/collection.h"
#include "report_tool/report_tables.h"

namespace rs::report_tool {
namespace {

using Rows = std::vector<std::vector<std::string>>;

Collection collect(const std::vector<std::string>& lines) {
  Collection collection;
  for (size_t i = 0; i < lines.size(); ++i) {
    const ReadResult read = read_record(lines[i]);
    if (read.record) {
      collection.add(*read.record, "in.jsonl:" + std::to_string(i + 1));
    } else {
      collection.add_not_understood();
    }
  }
  collection.finish();
  EXPECT_EQ(collection.problem(), "");
  return collection;
}

Rows table_rows(const Collection& collection, std::string_view id) {
  Rows rows;
  for (const ReportTable& table : report_tables(collection)) {
    if (table.id != id) continue;
    EXPECT_TRUE(table.each([&](const TableCells& cells) {
      EXPECT_EQ(cells.size(), table.columns.size()) << id;
      rows.push_back(cells);
    }));
    EXPECT_EQ(rows.size(), table.rows) << id;
  }
  return rows;
}

// The columns of the containers table from "Container" on.
Rows containers(const Collection& collection) {
  Rows rows = table_rows(collection, "containers");
  for (auto& row : rows) row.erase(row.begin());
  return rows;
}

const std::string START = R"j({"record":"start","version":"0.1.0","started":"2025-03-14T09:26:53+01:00",)j"
                          R"j("dos_words":["C:\\"],"drives":[{"letter":"C","folder":"/c","read_only":false},)j"
                          R"j({"letter":"Z","folder":"/z","read_only":true}]})j";

TEST(CollectionTest, RunsAreToldApartByTheirStartAndEndRecords) {
  const Collection collection = collect({
      R"j({"record":"infected_file","dos_path":"C:\\A.COM","host_path":"/c/a.com","virus":"V","row":1})j",
      START,
      R"j({"record":"summary","drive":"C","directories":2,"files":3,"files_seen":4})j",
      R"j({"record":"end","status":3})j",
      START,
      R"j({"record":"not_examined","what":"drive","drive":"X","reason":"no_such_drive"})j",
      "not json",
      START,
      R"j({"record":"end","status":0})j",
  });
  const Rows runs = table_rows(collection, "runs");
  ASSERT_EQ(runs.size(), 4u);
  const std::vector<std::string> first = {"1", "in.jsonl:1", "(no start record)", "", "no end record", "", "", "", "",
                                          "",  "0", "0", "1", "0", "0", "0", "0"};
  EXPECT_EQ(runs[0], first);
  const std::vector<std::string> second = {
      "2", "in.jsonl:2", "2025-03-14T09:26:53+01:00", "0.1.0", "3", "something found", "C: /c", "C:\\",
      "clean layout", "", "2", "3", "0", "0", "0", "0", "0"};
  EXPECT_EQ(runs[1], second);
  EXPECT_EQ(runs[2][4], "no end record") << "a start without an end: the process was ended";
  EXPECT_EQ(runs[2][16], "1");
  EXPECT_EQ(runs[3][4], "0");
  const auto statuses = collection.totals().statuses;
  EXPECT_EQ(statuses, (std::map<std::string, uint64_t>{{"0", 1}, {"3", 1}, {"no end record", 2}}));
  EXPECT_EQ(collection.totals().records, 9u);
  EXPECT_EQ(collection.totals().not_understood, 1u);
  EXPECT_EQ(collection.totals().files_seen, 4u);
}

TEST(CollectionTest, FilesInsideAnArchiveCountForItAndFilesOfFoldersForNone) {
  const Collection collection = collect({
      START,
      R"j({"record":"infected_file","dos_path":"C:\\A.COM","host_path":"/c/a.com","virus":"V","row":1})j",
      R"j({"record":"infected_file","dos_path":"C:\\G.ZIP\\SUB\\B.COM","host_path":"/c/g.zip","inside":"SUB\\B.COM",)j"
      R"j("virus":"W","row":2,"repair":{"result":"not_written","passes":1,)j"
      R"j("reason":"cannot be repaired inside an archive"}})j",
      R"j({"record":"not_examined","what":"file","dos_path":"C:\\G.ZIP\\S.COM","host_path":"/c/g.zip",)j"
      R"j("inside":"S.COM","reason":"encrypted"})j",
      R"j({"record":"not_examined","what":"container","dos_path":"C:\\G.ZIP\\IN.ZIP","host_path":"/c/g.zip",)j"
      R"j("inside":"IN.ZIP","reason":"damaged"})j",
      R"j({"record":"not_examined","what":"container","dos_path":"C:\\CUT.ZIP","host_path":"/c/cut.zip",)j"
      R"j("reason":"cut_short"})j",
      R"j({"record":"not_examined","what":"file","dos_path":"C:\\BIG.COM","host_path":"/c/big.com",)j"
      R"j("reason":"too_large"})j",
      R"j({"record":"end","status":3})j",
  });
  // Innermost first, as the walk is done with them; a container's own
  // record says how it was read, and counts for the one it lies in.
  const Rows expected = {
      {"/c/g.zip", "", "IN.ZIP", "", "damaged", "", "", "0", "0", "0", "0", ""},
      {"/c/g.zip", "", "", "", "", "", "", "1", "0", "0", "2", "damaged 1, encrypted 1"},
      {"/c/cut.zip", "", "", "", "cut_short", "", "", "0", "0", "0", "0", ""},
  };
  EXPECT_EQ(containers(collection), expected) << "members are not known without a listing";
  const Rows finds = table_rows(collection, "infected");
  ASSERT_EQ(finds.size(), 2u);
  const std::vector<std::string> in_zip = {"1", "file", "/c/g.zip", "", "SUB\\B.COM", "C:\\G.ZIP\\SUB\\B.COM", "W",
                                           "table", "not_written", "cannot be repaired inside an archive", ""};
  EXPECT_EQ(finds[1], in_zip);
  EXPECT_EQ(collection.totals().reasons,
            (std::map<std::string, uint64_t>{{"cut_short", 1}, {"damaged", 1}, {"encrypted", 1}, {"too_large", 1}}));
  EXPECT_EQ(collection.totals().actions, (std::map<std::string, uint64_t>{{"not_written", 1}}));
}

// A drive over an image is a container too: its summaries give how many
// files it holds, unless the run listed every file.
TEST(CollectionTest, MountedImagesCountTheirFilesFromSummariesOrFromTheListing) {
  const std::string start =
      R"j({"record":"start","drives":[{"letter":"A","folder":null,"image":"/d/fl.img","partition":null,"offset":0},)j"
      R"j({"letter":"C","folder":null,"image":"/d/hd.img","partition":2,"offset":1048576}]})j";
  const Collection summarised = collect({
      start,
      R"j({"record":"infected_file","dos_path":"A:\\GAME.COM","host_path":null,"image":"/d/fl.img",)j"
      R"j("partition":null,"offset":0,"virus":"V","row":1})j",
      R"j({"record":"boot_sector","drive":"A","bios_drive":"00h","image":"/d/fl.img","sector":"boot",)j"
      R"j("virus":"B","row":2})j",
      R"j({"record":"summary","drive":"A","directories":1,"files":2,"files_seen":5})j",
      R"j({"record":"summary","drive":"C","directories":1,"files":7,"files_seen":9})j",
      R"j({"record":"end","status":3})j",
  });
  const Rows expected = {
      {"/d/fl.img", "", "", "disk image", "", "5", "2", "1", "1", "0", "0", ""},
      {"/d/hd.img", "2", "", "disk image", "", "9", "7", "0", "0", "0", "0", ""},
  };
  EXPECT_EQ(containers(summarised), expected);
  const Rows finds = table_rows(summarised, "infected");
  ASSERT_EQ(finds.size(), 2u);
  EXPECT_EQ(finds[0][4], "GAME.COM") << "the path inside an image is its DOS path below the drive";
  EXPECT_EQ(finds[1][1], "boot sector");
  EXPECT_EQ(finds[1][2], "/d/fl.img");
  EXPECT_EQ(finds[1][5], "A:\\");

  const Collection listed = collect({
      start,
      R"j({"record":"file","dos_path":"C:\\A.COM","host_path":null,"image":"/d/hd.img","partition":2})j",
      R"j({"record":"file","dos_path":"C:\\G.ZIP\\B.COM","host_path":null,"image":"/d/hd.img","partition":2,)j"
      R"j("inside":"G.ZIP\\B.COM"})j",
      R"j({"record":"not_examined","what":"file","dos_path":"C:\\G.ZIP\\S.COM","host_path":null,"image":"/d/hd.img",)j"
      R"j("partition":2,"inside":"G.ZIP\\S.COM","reason":"encrypted"})j",
      R"j({"record":"summary","drive":"C","directories":1,"files":3,"files_seen":3})j",
  });
  EXPECT_EQ(containers(listed), (Rows{{"/d/hd.img", "2", "", "disk image", "", "3", "2", "0", "0", "0", "1", "encrypted 1"}}));
}

TEST(CollectionTest, BootSectorsOfImagesMetInTheWalkCountForTheImage) {
  const Collection collection = collect({
      START,
      R"j({"record":"boot_sector","dos_path":"C:\\HD.IMG","host_path":"/c/hd.img","sector":"partition",)j"
      R"j("virus":"P","row":1})j",
      R"j({"record":"boot_sector","dos_path":"C:\\HD.IMG\\PART2","host_path":"/c/hd.img","inside":"PART2",)j"
      R"j("sector":"boot","virus":"B","row":4})j",
      R"j({"record":"boot_sector","dos_path":"C:\\G.ZIP\\FL.IMG","host_path":"/c/g.zip","inside":"FL.IMG",)j"
      R"j("sector":"boot","virus":"B","row":2})j",
  });
  const Rows expected = {
      {"/c/hd.img", "", "", "", "", "", "", "0", "2", "0", "0", ""},
      {"/c/g.zip", "", "FL.IMG", "", "", "", "", "0", "1", "0", "0", ""},
      {"/c/g.zip", "", "", "", "", "", "", "0", "1", "0", "0", ""},
  };
  EXPECT_EQ(containers(collection), expected);
  const Rows finds = table_rows(collection, "infected");
  ASSERT_EQ(finds.size(), 3u);
  EXPECT_EQ(finds[0][1], "partition sector");
  EXPECT_EQ(finds[1][3], "PART2") << "the partition the boot sector starts";
  EXPECT_EQ(finds[1][4], "");
  EXPECT_EQ(finds[2][4], "FL.IMG");
}

// Where the records name each container's own member, every container on
// the way is a row of its own.
TEST(CollectionTest, OwnNamesOfNestedContainersGiveARowEach) {
  const Collection collection = collect({
      START,
      R"j({"record":"file","dos_path":"C:\\CD.ISO\\DISKS\\GAMES.ZIP\\FL.IMG\\A.COM","host_path":"/c/cd.iso",)j"
      R"j("inside":"DISKS\\GAMES.ZIP\\FL.IMG\\A.COM","names":["Disks/Games.zip","fl.img","A.COM"]})j",
      R"j({"record":"infected_file","dos_path":"C:\\CD.ISO\\DISKS\\GAMES.ZIP\\MYGAME~1.COM","host_path":"/c/cd.iso",)j"
      R"j("inside":"DISKS\\GAMES.ZIP\\MYGAME~1.COM","names":["Disks/Games.zip","My Game.com"],"virus":"V","row":3})j",
      R"j({"record":"file","dos_path":"C:\\CD.ISO\\DISKS\\GAMES.ZIP\\MYGAME~1.COM","host_path":"/c/cd.iso",)j"
      R"j("inside":"DISKS\\GAMES.ZIP\\MYGAME~1.COM","names":["Disks/Games.zip","My Game.com"]})j",
  });
  const Rows expected = {
      {"/c/cd.iso", "", "Disks/Games.zip/fl.img", "", "", "1", "1", "0", "0", "0", "0", ""},
      {"/c/cd.iso", "", "Disks/Games.zip", "", "", "2", "2", "1", "0", "0", "0", ""},
      {"/c/cd.iso", "", "", "", "", "2", "2", "1", "0", "0", "0", ""},
  };
  EXPECT_EQ(containers(collection), expected);
  EXPECT_EQ(table_rows(collection, "infected")[0][4], "Disks/Games.zip/My Game.com");
}

TEST(CollectionTest, ResidentVirusesLieInTheDumpTheRunScanned) {
  const Collection collection = collect({
      R"j({"record":"start","drives":[],"memory":{"source":"dump","file":"/d/dump.bin"}})j",
      R"j({"record":"resident","entry":3,"segment":"9880","search":"top of memory",)j"
      R"j("neutralised":[{"address":"9880:0276"}]})j",
      R"j({"record":"resident","entry":0,"segment":"3000","neutralised":[],"left_alone":"no writes for it"})j",
  });
  const Rows finds = table_rows(collection, "infected");
  ASSERT_EQ(finds.size(), 2u);
  const std::vector<std::string> first = {"1", "memory", "/d/dump.bin", "", "segment 9880", "",
                                          "resident virus, entry 3", "table", "neutralised", "", ""};
  EXPECT_EQ(finds[0], first);
  EXPECT_EQ(finds[1][8], "left_alone");
  EXPECT_EQ(finds[1][9], "no writes for it");
  EXPECT_EQ(table_rows(collection, "runs")[0][8], "/d/dump.bin");
  EXPECT_EQ(collection.totals().resident, 2u);
}

TEST(CollectionTest, FindsOfOtherEnginesAreNamedWithTheirEngine) {
  const Collection collection = collect({
      START,
      R"j({"record":"infected_file","dos_path":"C:\\A.COM","host_path":"/c/a.com","virus":"V","row":1})j",
      R"j({"record":"infected_file","dos_path":"C:\\A.COM","host_path":"/c/a.com","engine":"yara","rule":"Planted"})j",
  });
  EXPECT_EQ(collection.totals().viruses, (std::map<std::string, uint64_t>{{"Planted (yara)", 1}, {"V", 1}}));
  EXPECT_EQ(table_rows(collection, "infected")[1][7], "yara");
}

// A run that gives a record for each container has its rows from those
// records alone, as exact as the walk counted them; its drives over images
// still get a row each from their summaries.
TEST(CollectionTest, ContainerRecordsGiveTheRowsOfTheirRun) {
  const std::string start =
      R"j({"record":"start","drives":[{"letter":"A","folder":null,"image":"/d/fl.imd","image_form":"ImageDisk",)j"
      R"j("partition":null,"offset":0},{"letter":"C","folder":"/c"}]})j";
  const Collection collection = collect({
      start,
      R"j({"record":"infected_file","dos_path":"C:\\G.ZIP\\IN.ZIP\\B.COM","host_path":"/c/g.zip",)j"
      R"j("inside":"IN.ZIP\\B.COM","names":["in.zip","b.com"],"virus":"V","row":1})j",
      R"j({"record":"container","dos_path":"C:\\G.ZIP\\IN.ZIP","host_path":"/c/g.zip","inside":"IN.ZIP",)j"
      R"j("names":["in.zip"],"format":"ZIP","read":"whole","members":3,"examined":3,"infected":1,)j"
      R"j("boot_sectors":0,"not_examined":{}})j",
      R"j({"record":"not_examined","what":"file","dos_path":"C:\\G.ZIP\\S.COM","host_path":"/c/g.zip",)j"
      R"j("inside":"S.COM","reason":"encrypted"})j",
      R"j({"record":"container","dos_path":"C:\\G.ZIP","host_path":"/c/g.zip","format":"ZIP","read":"damaged",)j"
      R"j("members":9,"examined":7,"infected":1,"boot_sectors":0,"engine_finds":2,"not_examined":{"encrypted":1}})j",
      R"j({"record":"summary","drive":"C","directories":3,"files":10,"files_seen":12})j",
      R"j({"record":"infected_file","dos_path":"A:\\X.COM","host_path":"/d/fl.imd","image":"/d/fl.imd",)j"
      R"j("partition":null,"offset":0,"image_form":"ImageDisk","inside":"X.COM","names":["X.COM"],"virus":"V","row":1})j",
      R"j({"record":"summary","drive":"A","directories":1,"files":2,"files_seen":2})j",
      R"j({"record":"end","status":3})j",
  });
  const Rows expected = {
      {"/c/g.zip", "", "in.zip", "ZIP", "whole", "3", "3", "1", "0", "0", "0", ""},
      {"/c/g.zip", "", "", "ZIP", "damaged", "9", "7", "1", "0", "2", "1", "encrypted 1"},
      {"/d/fl.imd", "", "", "ImageDisk", "", "2", "2", "1", "0", "0", "0", ""},
  };
  EXPECT_EQ(containers(collection), expected);
  EXPECT_EQ(collection.totals().containers, 3u);
  EXPECT_EQ(table_rows(collection, "runs")[0][6], "A: /d/fl.imd (ImageDisk); C: /c");
}

// Another engine's finds are rows of the finds table like the table's, and
// count apart from the infected files.
TEST(CollectionTest, EngineFindsAreFindsOfTheirOwn) {
  const Collection collection = collect({
      R"j({"record":"start","drives":[{"letter":"C","folder":"/c"}],"memory":{"source":"dump","file":"/d/m.bin"},)j"
      R"j("engines":[{"engine":"YARA","rules":["/r.yar"]},{"engine":"ClamAV","database":"/db"}]})j",
      R"j({"record":"engine_find","found_in":"memory","memory_file":"/d/m.bin","kind":"memory","engine":"ClamAV",)j"
      R"j("signature":"Inert.Test"})j",
      R"j({"record":"engine_find","found_in":"file","dos_path":"C:\\G.ZIP\\A.COM","host_path":"/c/g.zip",)j"
      R"j("inside":"A.COM","names":["a.com"],"kind":"COM","engine":"YARA","rule":"Planted","namespace":"dos"})j",
      R"j({"record":"engine_find","found_in":"boot_sector","dos_path":"C:\\FL.IMG","host_path":"/c/fl.img",)j"
      R"j("sector":"floppy","kind":"sector","engine":"YARA","rule":"Planted","namespace":"dos"})j",
      R"j({"record":"not_examined","what":"file","dos_path":"C:\\BIG.COM","host_path":"/c/big.com","kind":"COM",)j"
      R"j("reason":"engine_limit","engine":"ClamAV","detail":"over the file size limit"})j",
      R"j({"record":"end","status":3,"engine_finds":3})j",
  });
  const Rows finds = table_rows(collection, "infected");
  ASSERT_EQ(finds.size(), 3u);
  EXPECT_EQ(finds[0], (std::vector<std::string>{"1", "memory", "/d/m.bin", "", "", "", "Inert.Test (ClamAV)", "ClamAV",
                                                "", "", ""}));
  EXPECT_EQ(finds[1][4], "a.com");
  EXPECT_EQ(finds[1][6], "Planted (YARA)");
  EXPECT_EQ(finds[2][1], "boot sector");
  EXPECT_EQ(collection.totals().infected_files, 0u);
  EXPECT_EQ(collection.totals().engine_finds, 3u);
  const Rows runs = table_rows(collection, "runs");
  EXPECT_EQ(runs[0][9], "YARA, ClamAV");
  EXPECT_EQ(runs[0][15], "3");
  EXPECT_EQ(table_rows(collection, "not_examined")[0][7], "ClamAV: over the file size limit");
  const Rows gathered = containers(collection);
  ASSERT_EQ(gathered.size(), 2u);
  EXPECT_EQ(gathered[0][0], "/c/g.zip");
  EXPECT_EQ(gathered[0][9], "1") << "its engine finds";
  EXPECT_EQ(gathered[1][0], "/c/fl.img");
}

// Host names are bytes: the tables show those that are not UTF-8 with
// U+FFFD, as the records' texts do.
TEST(CollectionTest, NamesThatAreNotUtf8ShowAsReplacementCharacters) {
  const Collection collection = collect({
      "{\"record\":\"infected_file\",\"dos_path\":\"C:\\\\CAF~1.COM\",\"host_path\":\"/c/caf\uFFFD.com\","
      "\"host_path_base64\":\"L2MvY2Fm6S5jb20=\",\"virus\":\"V\",\"row\":1}",
  });
  EXPECT_EQ(table_rows(collection, "infected")[0][2], "/c/caf\xEF\xBF\xBD.com");
}

}  // namespace
}  // namespace rs::report_tool
