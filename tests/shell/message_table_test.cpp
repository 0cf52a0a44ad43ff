// The table of every message held together with the two message files of the
// build: each numbered text is in vmsgs.txt with the conversions its callers'
// arguments need, each line of vmsgsx.txt gives a named text with its
// default's conversions, and no name or slot is there twice.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/message_catalogue.h"
#include "common/message_table.h"
#include "common/text_format.h"
#include "platform/pc.h"
#include "shell/message_file.h"
#include "support/shell_fixture.h"

namespace rs::test {
namespace {

class MessageTableTest : public ShellTest {
 protected:
  // The slots a numbered row covers.
  static std::set<int> slots_of(const MessageRow& row) {
    std::set<int> slots;
    for (int slot = row.slot; slot < row.slot + row.slots; ++slot) slots.insert(slot);
    return slots;
  }

  // The slots that no text of the program may use: the unused and spare ones.
  static bool free_slot(int slot) { return (slot >= 98 && slot <= 103) || slot >= MESSAGES_NEEDED; }
};

TEST_F(MessageTableTest, EachNameAndEachSlotIsInTheTableOnce) {
  std::set<std::string_view> names;
  std::set<int> slots;
  for (const MessageRow& row : MESSAGE_TABLE) {
    if (row.kind == MessageKind::numbered) {
      EXPECT_TRUE(row.name.empty()) << row.slot;
      EXPECT_GE(row.slots, 1) << row.slot;
      for (const int slot : slots_of(row)) {
        EXPECT_TRUE(slots.insert(slot).second) << "slot " << slot << " is in two rows";
        EXPECT_FALSE(free_slot(slot)) << "slot " << slot << " is not one the program may use";
      }
      continue;
    }
    EXPECT_TRUE(names.insert(row.name).second) << row.name << " is in two rows";
    EXPECT_EQ(row.name.find_first_of(" \t"), std::string_view::npos) << row.name;
    EXPECT_EQ(message_row(row.name), &row - MESSAGE_TABLE.data()) << row.name;
  }
}

// A named text never falls back to nothing, and its conversions are the ones
// its row says its callers pass; a reason row has a reason and no text.
TEST_F(MessageTableTest, EachNamedDefaultTakesTheConversionsOfItsRow) {
  for (const MessageRow& row : MESSAGE_TABLE) {
    if (row.kind == MessageKind::named) {
      EXPECT_FALSE(row.text.empty()) << row.name;
      EXPECT_EQ(format_conversions(row.text), row.conversions) << row.name << ": " << row.text;
    } else if (row.kind == MessageKind::reason) {
      EXPECT_TRUE(row.text.empty()) << row.name;
      EXPECT_FALSE(row.reason.empty()) << row.name;
    }
  }
}

TEST_F(MessageTableTest, TheBuildsMessageFileHoldsEveryNumberedTextWithItsConversions) {
  load_catalogue();
  std::set<int> used;
  for (const MessageRow& row : MESSAGE_TABLE) {
    if (row.kind != MessageKind::numbered) continue;
    for (const int slot : slots_of(row)) {
      used.insert(slot);
      ASSERT_LT(slot, message_state().message_count) << row.text;
      EXPECT_FALSE(msg(slot).empty()) << "message " << slot << ": " << row.text;
      EXPECT_EQ(format_conversions(msg(slot)), row.conversions) << "message " << slot << ": " << msg(slot);
    }
  }
  // The slots the program does not use keep the numbering and nothing else.
  for (int slot = 0; slot < MESSAGE_SLOTS; ++slot) {
    if (used.count(slot) != 0) continue;
    EXPECT_TRUE(msg(slot) == "(unused)" || msg(slot) == "(spare)") << "message " << slot << ": " << msg(slot);
  }
}

// The build writes the file from the table: it loads without a note and
// gives each named text its English wording.
TEST_F(MessageTableTest, TheBuildsNamedFileGivesEveryNamedTextAsItsDefault) {
  install_home();
  drive_z->add_file("VMSGSX.TXT", built_file("vmsgsx.txt"));
  find_home_dir("Z:\\RETROSCN.EXE");
  load_named_messages();
  EXPECT_EQ(pc().notes, std::vector<std::string>{});
  for (int row = 0; row < MESSAGE_ROWS; ++row) {
    const MessageRow& message = MESSAGE_TABLE[row];
    if (message.kind != MessageKind::named) continue;
    const auto& given = message_state().named[row];
    ASSERT_TRUE(given) << message.name << " is not in vmsgsx.txt";
    EXPECT_EQ(*given, message.text) << message.name;
  }
}

}  // namespace
}  // namespace rs::test
