// The renderers' output writer and growable byte buffer.
#include "render/common/writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "render/common/byte_buffer.h"
#include "support/capture.h"

namespace {

TEST(Writer, KeepsOrderAndCountsAcrossPaths) {
    Capture sink;
    Writer w;
    writer_init(&w, capture_output, &sink);
    std::string expected;
    std::string big(WRITER_BUFFER_SIZE + 10, 'B'), mid(WRITER_BUFFER_SIZE - 1, 'M');
    for (int i = 0; i < 3; i++) {
        writer_lit(&w, "<p>");
        writer_byte(&w, 'x');
        writer_put(&w, big.data(), uint32_t(big.size()));
        writer_put(&w, mid.data(), uint32_t(mid.size()));
        writer_put(&w, nullptr, 0);
        expected += "<p>x" + big + mid;
    }
    writer_flush(&w);
    EXPECT_EQ(sink.bytes, expected);
    EXPECT_EQ(w.position, expected.size());
    writer_flush(&w);  // nothing pending: no empty call
    int calls = sink.calls;
    writer_flush(&w);
    EXPECT_EQ(sink.calls, calls);
}

TEST(Writer, ShortPutsMatchPutAtEveryLengthAndFill) {
    // The fast path takes up to 16 bytes when they fit with room to spare
    // and declines the rest; either way the bytes and the count come out
    // as writer_put's.
    for (uint32_t fill : {0u, 1u, WRITER_BUFFER_SIZE - 17, WRITER_BUFFER_SIZE - 16,
                          WRITER_BUFFER_SIZE - 15, WRITER_BUFFER_SIZE - 1, WRITER_BUFFER_SIZE}) {
        for (uint32_t n = 0; n <= 20; n++) {
            Capture sink;
            Writer w;
            writer_init(&w, capture_output, &sink);
            std::string pad(fill, '.'), piece;
            for (uint32_t i = 0; i < n; i++) piece += char('a' + i);
            writer_put(&w, pad.data(), fill);
            bool taken = writer_put_short(&w, piece.data(), n);
            EXPECT_EQ(taken, n <= 16 && fill <= WRITER_BUFFER_SIZE - 16) << n << " " << fill;
            if (!taken) writer_put(&w, piece.data(), n);
            writer_lit(&w, "|");
            EXPECT_EQ(w.position, fill + n + 1);
            writer_flush(&w);
            EXPECT_EQ(sink.bytes, pad + piece + "|") << n << " " << fill;
        }
    }
}

TEST(Writer, Decimal) {
    Capture sink;
    Writer w;
    writer_init(&w, capture_output, &sink);
    for (uint32_t v : {0u, 7u, 10u, 4294967295u}) {
        writer_u32(&w, v);
        writer_byte(&w, ' ');
    }
    writer_flush(&w);
    EXPECT_EQ(sink.bytes, "0 7 10 4294967295 ");
}

TEST(ByteBuffer, GrowsAndKeepsBytes) {
    ByteBuffer b = {};
    std::string expected;
    for (int i = 0; i < 1000; i++) {
        std::string piece = std::to_string(i) + ",";
        ASSERT_EQ(byte_buffer_append(&b, piece.data(), uint32_t(piece.size())), 0);
        expected += piece;
    }
    EXPECT_EQ(std::string(b.data, b.size), expected);
    EXPECT_GE(b.capacity, b.size);
    byte_buffer_free(&b);
    EXPECT_EQ(b.data, nullptr);
}

TEST(ByteBuffer, RefusesToPassThirtyTwoBits) {
    // A buffer claiming to be nearly 4 GiB: growing must fail before any
    // allocation rather than wrap the size.
    ByteBuffer b = {};
    b.data = static_cast<char*>(malloc(16));
    b.size = UINT32_MAX - 4;
    b.capacity = UINT32_MAX - 4;
    char* before = b.data;
    EXPECT_EQ(byte_buffer_append(&b, "0123456789", 10), -1);
    EXPECT_EQ(b.size, UINT32_MAX - 4);
    EXPECT_EQ(b.data, before);
    byte_buffer_output("0123456789", 10, &b);  // the OutputFn form drops the bytes
    EXPECT_EQ(b.size, UINT32_MAX - 4);
    free(b.data);
}

}  // namespace
