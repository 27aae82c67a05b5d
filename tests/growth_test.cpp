// Growth rules: the parser's arrays (capacity + capacity / 2 from their
// first size), the byte and output rules of heal/growth.h at the 32-bit
// cap, and the renderers' doubling record arrays.
#include "heal/growth.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "parser/context.h"
#include "render/common/record_array.h"
#include "support/callbacks.h"

namespace {

// Pins the exact capacities chosen by three growth schemes, and what they do when a capacity would
// no longer fit in 32 bits. The parser tests need a context for allocation and logging: Ctx sets
// one up with itself as the user pointer, so that log_to can collect messages in its string, and
// cleans it up when destroyed. A test that fakes an array's figures must therefore reset them
// before its Ctx goes away. The byte, output and record rules are called directly.
struct Ctx {
    std::string log;
    ParserContext ctx;
    Ctx() {
        ParseCallbacks cb = {0,           0,           ignore_block, ignore_block, ignore_span,
                             ignore_span, ignore_text, log_to,       nullptr,      nullptr};
        context_setup(&ctx, "", 0, &cb, this);
    }
    ~Ctx() { context_cleanup(&ctx); }
    static void log_to(const char* message, void* self) { static_cast<Ctx*>(self)->log += message; }
};

TEST(ParserArray, GrowsByHalfFromItsFirstCapacity) {
    Ctx c;
    std::vector<uint32_t> seen;
    for (uint32_t i = 0; i < 100; i++) {
        // Without a third argument, room for one more element is ensured, so it has to run before
        // each write.
        ASSERT_EQ(ctx_array_reserve(&c.ctx, &c.ctx.containers), 0);
        if (seen.empty() || seen.back() != c.ctx.containers.capacity)
            seen.push_back(c.ctx.containers.capacity);
        c.ctx.containers.items[c.ctx.containers.count++] = Container{};
    }
    // Halves round down: 81 + 40 gives 121.
    EXPECT_EQ(seen, (std::vector<uint32_t>{16, 24, 36, 54, 81, 121}));
    // Byte arrays take several elements at once: one growth reaches the need.
    ASSERT_EQ(ctx_array_reserve(&c.ctx, &c.ctx.block_bytes, 8), 0);
    EXPECT_EQ(c.ctx.block_bytes.capacity, 512u);
    // Only the count is faked, within the 512 bytes held; 500 + 400 needs 900, which 768 does not
    // reach.
    c.ctx.block_bytes.count = 500;
    ASSERT_EQ(ctx_array_reserve(&c.ctx, &c.ctx.block_bytes, 400), 0);
    EXPECT_EQ(c.ctx.block_bytes.capacity, 1152u);  // 512 -> 768 -> 1152
    EXPECT_EQ(c.log, "");
}

TEST(ParserArray, RefusesACapacityPast32Bits) {
    Ctx c;
    char* before = c.ctx.block_bytes.items;
    // Sixteen more bytes would need UINT32_MAX + 8, which a wrapping 32-bit sum would turn into a
    // small, seemingly sufficient number.
    c.ctx.block_bytes.count = UINT32_MAX - 8;
    c.ctx.block_bytes.capacity = UINT32_MAX - 8;
    EXPECT_EQ(ctx_array_reserve(&c.ctx, &c.ctx.block_bytes, 16), -1);
    EXPECT_EQ(c.log, "realloc() failed.");
    EXPECT_EQ(c.ctx.block_bytes.items, before);
    // Clears the made-up figures before the destructor's cleanup sees them.
    c.ctx.block_bytes = {};
}

TEST(ParserArray, FreeZeroes) {
    ParserArray<int> a = {};
    Ctx c;
    ASSERT_EQ(ctx_array_reserve(&c.ctx, &a), 0);
    a.count = 1;
    parser_array_free(&a);
    EXPECT_EQ(a.items, nullptr);
    EXPECT_EQ(a.count, 0u);
    EXPECT_EQ(a.capacity, 0u);
}

TEST(ByteGrowth, FiguresAndCap) {
    struct Case {
        uint32_t capacity, n, byte, output;
    };
    // The uncapped rows follow capacity + capacity / 2 + n, plus 64 for bytes or 256 for output:
    // 266 + 133 + 300 is 699, giving 763 and 955.
    const Case cases[] = {
        {0, 10, 74, 266},
        {266, 300, 763, 955},
        {1000, 1, 1565, 1757},
        {UINT32_MAX - 4, 8, UINT32_MAX, UINT32_MAX},
        {UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(grown_byte_capacity(c.capacity, c.n), c.byte) << c.capacity << " " << c.n;
        EXPECT_EQ(grown_output_capacity(c.capacity, c.n), c.output) << c.capacity << " " << c.n;
    }
}

TEST(RecordArray, DoublesFromItsFirstSize) {
    uint64_t* items = nullptr;
    uint32_t count = 0, capacity = 0;
    std::vector<uint32_t> seen;
    for (; count < 40; count++) {
        ASSERT_EQ(record_array_reserve_for(&items, count, &capacity, 8), 0);
        if (seen.empty() || seen.back() != capacity) seen.push_back(capacity);
        items[count] = count;
    }
    EXPECT_EQ(seen, (std::vector<uint32_t>{8, 16, 32, 64}));
    EXPECT_EQ(items[39], 39u);
    free(items);
}

TEST(RecordArray, RefusesACapacityPast32BitsAndKeepsTheArray) {
    char one = 'x';
    char* items = &one;  // never reallocated: the refusal comes first
    // Doubling 2^31 gives 2^32, one more than 32 bits hold; passing the same value as the count
    // makes the array full.
    uint32_t capacity = UINT32_MAX / 2 + 1;
    EXPECT_EQ(record_array_reserve_for(&items, capacity, &capacity, 8), -1);
    EXPECT_EQ(items, &one);
    EXPECT_EQ(capacity, UINT32_MAX / 2 + 1);
}

}  // namespace
