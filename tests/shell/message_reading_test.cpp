#include <gtest/gtest.h>

#include <string>

#include "common/message_catalogue.h"
#include "shell/message_file.h"
#include "support/message_reading.h"
#include "support/shell_fixture.h"

namespace rs::test {
namespace {

// The tests of the layers below the shell open the message file themselves
// and read it into the catalogue: it must give the catalogue the shell's
// loading gives.
class MessageReadingTest : public ShellTest {
 protected:
  MessageState by_the_shell(std::string_view path) {
    find_home_dir(path);
    EXPECT_EQ(run_program(load_messages), 0);
    MessageState read = message_state();
    restart();
    return read;
  }
};

TEST_F(MessageReadingTest, TheBuildsMessageFileReadsAsTheShellReadsIt) {
  install_home();
  const MessageState shell = by_the_shell("Z:\\RETROSCN.EXE");
  ASSERT_TRUE(read_messages("Z:\\VMSGS.TXT"));
  EXPECT_EQ(message_state().message_count, shell.message_count);
  EXPECT_EQ(message_state().messages, shell.messages);
}

// Comments, CR LF line ends, a line longer than a piece, and more messages
// than the catalogue holds.
TEST_F(MessageReadingTest, ALongLineAndMoreMessagesThanSlotsReadAsTheShellReadsThem) {
  std::string text = "* a comment\r\nfirst\r\n" + std::string(100, 'x') + "\r\n";
  for (int i = 0; i < MESSAGE_SLOTS; ++i) text += "m" + std::to_string(i) + "\n";
  drive_c->add_file("VMSGS.TXT", bytes_of(text));
  const MessageState shell = by_the_shell("SCAN");
  ASSERT_TRUE(read_messages("C:\\VMSGS.TXT"));
  EXPECT_EQ(shell.message_count, MESSAGE_SLOTS);
  EXPECT_EQ(message_state().message_count, shell.message_count);
  EXPECT_EQ(message_state().messages, shell.messages);
}

}  // namespace
}  // namespace rs::test
