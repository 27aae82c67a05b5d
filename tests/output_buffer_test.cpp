// The binding's output buffer: growth sequence, exact fit, overflow refusal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "heal/output.h"

TEST(OutputBuffer, GrowthSequence) {
    OutputBuffer b = {};
    char bytes[300];
    memset(bytes, 'x', sizeof bytes);
    output_buffer_append(bytes, 0, &b);
    EXPECT_EQ(b.data, nullptr);  // an empty write never allocates
    output_buffer_append(bytes, 10, &b);
    EXPECT_EQ(b.capacity, 266u);
    output_buffer_append(bytes, 256, &b);  // exactly full: not grown
    EXPECT_EQ(b.size, 266u);
    EXPECT_EQ(b.capacity, 266u);
    OutputBuffer c = {};
    output_buffer_append(bytes, 10, &c);
    output_buffer_append(bytes, 300, &c);
    EXPECT_EQ(c.capacity, 955u);
    EXPECT_EQ(c.size, 310u);
    EXPECT_FALSE(b.failed || c.failed);
    free(b.data);
    free(c.data);
}

TEST(OutputBuffer, RefusesToWrapPast32Bits) {
    // Pretend 4 GiB - 16 bytes are already there: the next 32 bytes must fail
    // the buffer rather than wrap the size to a small number.
    OutputBuffer b = {};
    b.size = UINT32_MAX - 16;
    b.capacity = UINT32_MAX - 16;
    char bytes[32] = {};
    output_buffer_append(bytes, sizeof bytes, &b);
    EXPECT_EQ(b.failed, 1);
    EXPECT_EQ(b.size, UINT32_MAX - 16);
    output_buffer_append(bytes, 1, &b);  // ignored once failed
    EXPECT_EQ(b.size, UINT32_MAX - 16);
}
