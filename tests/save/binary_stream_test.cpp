// CBinaryStream: growth, positions, bounded reads and views.
#include <gtest/gtest.h>

#include "save/binary_stream.h"

namespace quorvel {
namespace {

TEST(BinaryStream, GrowsGeometricallyFromAKilobyte)
{
    CBinaryStream stream;
    uint8_t byte = 1;
    stream.write(&byte, 1);
    EXPECT_GE(stream.capacity(), 1024u);
    std::vector<uint8_t> block(stream.capacity(), 2);
    size_t before = stream.capacity();
    stream.write(block.data(), block.size());  // overflows the first buffer
    EXPECT_GE(stream.capacity(), 2 * before);
    EXPECT_EQ(stream.size(), before + 1);
}

TEST(BinaryStream, WritesLittleEndianAndOverwritesAtThePosition)
{
    CBinaryStream stream;
    stream.writeU32(0x11223344);
    stream.writeU32(0xAABBCCDD);
    ASSERT_FALSE(stream.seek(2));
    uint8_t patch[] = {0xEE, 0xFF};
    stream.write(patch, 2);
    EXPECT_EQ(stream.position(), 4u);
    stream.insert(0, patch, 1);
    EXPECT_EQ(stream.position(), 5u);  // still in front of the same byte
    EXPECT_TRUE(stream.seek(10));
    EXPECT_EQ(stream.release(), (std::vector<uint8_t>{0xEE, 0x44, 0x33, 0xEE, 0xFF, 0xDD, 0xCC, 0xBB, 0xAA}));
    EXPECT_EQ(stream.size(), 0u);
}

TEST(BinaryStream, ReadingPastTheEndLeavesTargetAndPosition)
{
    CBinaryStream stream(CMemory::FromBytes({1, 2, 3, 4, 5, 6}));
    uint32_t word = 0;
    ASSERT_FALSE(stream.readU32(word));
    EXPECT_EQ(word, 0x04030201u);
    word = 7;
    EXPECT_TRUE(stream.readU32(word));
    EXPECT_EQ(word, 7u);
    EXPECT_EQ(stream.position(), 4u);
    uint8_t two[2] = {};
    EXPECT_FALSE(stream.read(two, 2));
    EXPECT_EQ(stream.remaining(), 0u);
    EXPECT_TRUE(stream.readU32At(3, word));
    EXPECT_FALSE(stream.readU32At(2, word));
    EXPECT_EQ(word, 0x06050403u);
}

TEST(BinaryStream, ReadsOnlyItsViewOfASharedBlock)
{
    auto block = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{9, 9, 1, 0, 0, 0, 9});
    CBinaryStream stream(CMemory(block, 2, 4));
    uint32_t word = 0;
    ASSERT_FALSE(stream.readU32(word));
    EXPECT_EQ(word, 1u);
    uint8_t byte = 0;
    EXPECT_TRUE(stream.read(&byte, 1));
    EXPECT_EQ(byte, 0);
}

}  // namespace
}  // namespace quorvel
