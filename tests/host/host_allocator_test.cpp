// The allocator satrun exports to its modules: blocks of every size and
// alignment keep their alignment and their bytes, whatever is released or
// reused around them, and a reallocation keeps what fits.
#include "abi/host_allocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Shape {
  uint64_t size;
  uint64_t alignment;
};

// Either side of the small-block limit (256 bytes), with the alignments
// that share a slot size (12 bytes at 4 and 16 at 16 both take 16).
const Shape shapes[] = {{1, 1},   {4, 4},   {12, 4},   {12, 8},  {12, 16},   {16, 4}, {24, 8},   {40, 8},    {80, 8},
                        {160, 8}, {255, 1}, {256, 16}, {257, 8}, {4096, 64}, {8, 32}, {100, 16}, {40000, 16}};

struct Block {
  uint8_t* bytes;
  Shape shape;
  uint8_t mark;
};

Block allocate_marked(const Shape& shape, uint8_t mark) {
  auto* bytes = static_cast<uint8_t*>(host_allocate(shape.size, shape.alignment));
  std::memset(bytes, mark, shape.size);
  return {bytes, shape, mark};
}

bool keeps_mark(const Block& block) {
  for (uint64_t i = 0; i < block.shape.size; ++i)
    if (block.bytes[i] != block.mark) return false;
  return true;
}

void release(const Block& block) { host_release(block.bytes, block.shape.size, block.shape.alignment); }

TEST(HostAllocator, BlocksKeepTheirAlignmentAndBytesAsOthersComeAndGo) {
  std::vector<Block> blocks;
  for (int round = 0; round < 300; ++round)
    for (const Shape& shape : shapes) blocks.push_back(allocate_marked(shape, static_cast<uint8_t>(blocks.size())));
  for (const Block& block : blocks)
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block.bytes) % block.shape.alignment, 0u) << block.shape.size;
  // Every other block released and its slot taken again by a new block.
  for (std::size_t i = 0; i < blocks.size(); i += 2) {
    release(blocks[i]);
    blocks[i] = allocate_marked(blocks[i].shape, static_cast<uint8_t>(~blocks[i].mark));
  }
  for (const Block& block : blocks) {
    EXPECT_TRUE(keeps_mark(block)) << block.shape.size << " bytes at alignment " << block.shape.alignment;
    release(block);
  }
}

// Three slabs' worth of one slot size, released whole (their pages go back)
// and taken again: the slabs are carved afresh, and a zeroed block is zero
// though its slot held other bytes before.
TEST(HostAllocator, EmptiedSlabsAreReusedAndZeroedBlocksAreZero) {
  const Shape shape{12, 4};
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<Block> blocks;
    for (int i = 0; i < 3 * (1 << 20) / 12; ++i) blocks.push_back(allocate_marked(shape, 0xA5));
    for (const Block& block : blocks) ASSERT_TRUE(keeps_mark(block));
    // Released from the middle out, so that no slab empties before the last.
    for (std::size_t i = 0; i < blocks.size(); i += 2) release(blocks[i]);
    for (std::size_t i = 1; i < blocks.size(); i += 2) release(blocks[i]);
  }
  std::vector<uint8_t*> zeroed;
  for (int i = 0; i < 1000; ++i) {
    Block dirty = allocate_marked(shape, 0xFF);
    release(dirty);
    auto* block = static_cast<uint8_t*>(host_allocate_zeroed(shape.size, shape.alignment));
    for (uint64_t j = 0; j < shape.size; ++j) ASSERT_EQ(block[j], 0) << i;
    zeroed.push_back(block);
  }
  for (uint8_t* block : zeroed) host_release(block, shape.size, shape.alignment);
}

TEST(HostAllocator, AReallocationKeepsWhatFitsAcrossSizes) {
  const uint64_t sizes[] = {12, 40, 80, 256, 257, 100000, 20, 3};
  for (const uint64_t alignment : {uint64_t{4}, uint64_t{8}, uint64_t{32}}) {
    uint64_t size = 4;
    auto* bytes = static_cast<uint8_t*>(host_allocate(size, alignment));
    for (uint64_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    for (const uint64_t next : sizes) {
      bytes = static_cast<uint8_t*>(host_reallocate(bytes, size, alignment, next));
      ASSERT_EQ(reinterpret_cast<uintptr_t>(bytes) % alignment, 0u) << next;
      for (uint64_t i = 0; i < std::min(size, next); ++i)
        ASSERT_EQ(bytes[i], static_cast<uint8_t>(i * 7 + 1)) << size << " -> " << next << " at " << i;
      for (uint64_t i = size; i < next; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
      size = next;
    }
    host_release(bytes, size, alignment);
  }
}

}  // namespace
