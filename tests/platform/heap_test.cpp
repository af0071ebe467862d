#include "platform/heap.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

namespace vozor::platform {
namespace {

long resident_kib() {
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// 16 MiB in blocks small enough for the heap, each followed by a small live block, so that
// freeing them leaves holes that the heap cannot hand back by shrinking from its top.
TEST(Heap, FreedBlocksBetweenLiveOnesGoBackToTheSystem) {
    constexpr std::size_t kBlocks = 256;
    constexpr std::size_t kBlockSize = 64 * 1024;
    std::vector<void*> holes;
    std::vector<void*> live;
    for (std::size_t i = 0; i < kBlocks; ++i) {
        void* block = std::malloc(kBlockSize);
        ASSERT_NE(block, nullptr);
        std::memset(block, 1, kBlockSize);
        holes.push_back(block);
        live.push_back(std::malloc(64));
    }
    for (void* block : holes) {
        std::free(block);
    }
    const long freed = resident_kib();

    return_free_heap();

    EXPECT_GT(freed - resident_kib(), 12 * 1024);
    for (void* block : live) {
        std::free(block);
    }
}

}  // namespace
}  // namespace vozor::platform
