/*
 * Checks byte, word and double word access to the file image and the cutting of bytes out of it.
 * The image lies in separate chunks of 16384 bytes, so the offsets are chosen around their
 * borders. Access outside the file sets a fault flag that the tests read, and clear where they
 * need it again.
 */
#include <gtest/gtest.h>

#include "scan/file_image.h"
#include "support/fresh_pc.h"

namespace rs::test {
namespace {

class FileImageTest : public FreshPc {
 protected:
  // An image of `size` bytes where byte i holds i mod 251.
  void make_image(int32_t size) {
    auto& image = file_image();
    // Takes size / 16384 + 1 chunks: one for 100 bytes, three for 40000.
    for (int32_t c = 0; c <= size / IMAGE_CHUNK_SIZE; ++c) {
      image.chunks[c] = std::make_unique<uint8_t[]>(IMAGE_CHUNK_SIZE);
    }
    file_context().size = size;
    image.filled = size;
    for (int32_t i = 0; i < size; ++i) image_set_byte(i, static_cast<uint8_t>(i % 251));
  }
};

TEST_F(FileImageTest, WordsStraddleTheChunkBorder) {
  make_image(20000);
  image_set_word(16383, 0xBEEF);
  EXPECT_EQ(file_image().chunks[0][16383], 0xEF);
  EXPECT_EQ(file_image().chunks[1][0], 0xBE);
  EXPECT_EQ(image_word(16383), 0xBEEF);
  image_set_dword(16382, 0x11223344);
  EXPECT_EQ(image_dword(16382), 0x11223344u);
  EXPECT_FALSE(file_image().fault);
}

TEST_F(FileImageTest, AccessOutsideTheFileGivesZeroAndSetsTheFault) {
  make_image(100);
  for (int32_t offset : {-1, 100, 16384, 700000, INT32_MIN}) {
    file_image().fault = false;
    EXPECT_EQ(image_byte(offset), 0) << offset;
    EXPECT_TRUE(file_image().fault) << offset;
  }
  file_image().fault = false;
  // The low byte goes to offset 99, inside the file, and is kept; the high byte would land at 100
  // and raises the fault.
  image_set_word(99, 0xFFFF);
  EXPECT_TRUE(file_image().fault);
  EXPECT_EQ(image_byte(99), 0xFF);
}

TEST_F(FileImageTest, CutMovesTheTailDown) {
  make_image(1000);
  image_cut(0, 100);
  EXPECT_EQ(file_context().size, 900);
  EXPECT_EQ(image_byte(0), 100 % 251);
  EXPECT_EQ(image_byte(899), 999 % 251);
  // 800 + 100 is exactly the current size, so there is no tail to move. Byte 799 was byte 899
  // before the first cut.
  image_cut(800, 100);
  EXPECT_EQ(file_context().size, 800);
  EXPECT_EQ(image_byte(799), 899 % 251);
  EXPECT_FALSE(file_image().fault);
}

TEST_F(FileImageTest, CutAcrossChunksKeepsEveryByte) {
  make_image(40000);
  image_cut(16000, 500);
  EXPECT_EQ(file_context().size, 39500);
  for (int32_t i = 16000; i < 39500; ++i) ASSERT_EQ(image_byte(i), (i + 500) % 251) << i;
  EXPECT_FALSE(file_image().fault);
}

TEST_F(FileImageTest, NegativeCutIsRefused) {
  make_image(1000);
  image_cut(10, -5);
  EXPECT_EQ(file_context().size, 1000);
  EXPECT_EQ(image_byte(10), 10);
  EXPECT_TRUE(file_image().fault);
}

}  // namespace
}  // namespace rs::test
