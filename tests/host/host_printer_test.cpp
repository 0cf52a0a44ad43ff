#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/host_printer.h"

namespace rs::test {
namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class HostPrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("retroscan-printer-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::filesystem::path folder_;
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
  std::filesystem::current_path(folder_);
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
