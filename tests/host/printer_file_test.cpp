#include <gtest/gtest.h>

#include <filesystem>

#include "host/printer_file.h"
#include "support/temp_folder.h"

namespace rs::test {
namespace {

class HostPrinterTest : public ::testing::Test {
 protected:
  TempFolder folder_;
};

TEST_F(HostPrinterTest, FileIsMadeAtTheFirstWriteAndKeepsEarlierPages) {
  const auto path = folder_ / "out.prn";
  {
    auto printer = make_host_printer(path.string(), false);
    EXPECT_FALSE(std::filesystem::exists(path)) << "nothing printed, no file";
    printer->write("page 1\r\n");
    EXPECT_EQ(read_file(path), "page 1\r\n") << "on paper at once";
    EXPECT_EQ(printer->finish(), "");
  }
  auto printer = make_host_printer(path.string(), false);
  printer->write("page 2\r\n");
  EXPECT_EQ(read_file(path), "page 1\r\npage 2\r\n");
}

TEST_F(HostPrinterTest, DefaultIsPrnTxtInTheCurrentFolder) {
  const auto here = std::filesystem::current_path();
  std::filesystem::current_path(folder_.path());
  auto printer = make_host_printer(std::nullopt, false);
  std::filesystem::current_path(here);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "PRN.TXT"));
  printer->write("x");
  EXPECT_EQ(read_file(folder_ / "PRN.TXT"), "x");
}

TEST_F(HostPrinterTest, FailureIsToldAtTheEnd) {
  auto printer = make_host_printer((folder_ / "missing" / "out.prn").string(), false);
  printer->write("lost");
  const std::string failure = printer->finish();
  EXPECT_NE(failure.find("out.prn"), std::string::npos) << failure;
}

TEST_F(HostPrinterTest, StandardOutputWaitsWhileTheScreenIsShown) {
  auto printer = make_host_printer("-", true);
  ::testing::internal::CaptureStdout();
  printer->write("held ");
  printer->write("line\n");
  std::fflush(stdout);
  const std::string while_shown = ::testing::internal::GetCapturedStdout();
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(printer->finish(), "");
  std::fflush(stdout);
  EXPECT_EQ(while_shown, "");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "held line\n");
}

}  // namespace
}  // namespace rs::test
