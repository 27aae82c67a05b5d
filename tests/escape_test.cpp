// Escaping module: HTML and URL escapers, the byte classes, UTF-8 encoding,
// numeric and named reference decoding, AttrString parts.
#include "render/common/escape.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/capture.h"

namespace {

// Sends bytes through the escapers, the UTF-8 encoder, the reference decoders and the
// attribute-string writer, and compares what comes out with an expected string. The helpers bind a
// Writer to a Capture and flush it before reading the captured bytes, because a Writer can still
// be holding output. Tables with handwritten results fix the rules; html_reference and
// url_reference then supply the expected output for generated texts that vary length, alignment
// and how full the Writer is. Those sweeps look for errors at block edges and at mid-text flushes,
// which the short table rows would hardly reach.
std::string run(EscapeFn fn, const std::string& in) {
    Capture out;
    Writer w;
    writer_init(&w, capture_output, &out);
    fn(&w, in.data(), uint32_t(in.size()));
    writer_flush(&w);
    return out.bytes;
}

struct Row {
    std::string in;
    std::string out;
};

TEST(Escape, Html) {
    // NUL is dropped, the apostrophe stays, and bytes from 0x80 up pass through even where they
    // are not valid UTF-8. The row with NULs gives its length, since a plain literal would end at
    // the first one.
    const std::vector<Row> rows = {
        {"a < b & c", "a &lt; b &amp; c"},
        {"\"x\" 'y' <z>", "&quot;x&quot; 'y' &lt;z&gt;"},
        {std::string("a\0b\0", 4), "ab"},
        {"\xC3\xA9\x80\xFF", "\xC3\xA9\x80\xFF"},
        {"", ""},
        {"&&&&&", "&amp;&amp;&amp;&amp;&amp;"},
        // The special byte at each position of a 4-byte step and the tail.
        {"<bcdefgh", "&lt;bcdefgh"},
        {"abc<efgh", "abc&lt;efgh"},
        {"abcd<fgh", "abcd&lt;fgh"},
        {"abcdefg<", "abcdefg&lt;"},
        {"abcdefgh>", "abcdefgh&gt;"},
    };
    for (const Row& r : rows) EXPECT_EQ(run(escape_html, r.in), r.out) << r.in;
}

TEST(Escape, Url) {
    // A percent sign is kept, so a URL that already holds %41 is not escaped twice. An ampersand
    // becomes &amp; and not %26, because the result is still HTML attribute text. Unlike in HTML,
    // NUL is written out, as %00.
    const std::vector<Row> rows = {
        {"a b", "a%20b"},
        {"\"<>", "%22%3C%3E"},
        {"\xC3\xA9", "%C3%A9"},
        {"/u?a=1&b=2", "/u?a=1&amp;b=2"},
        {"%41%", "%41%"},
        {"~-_.+!*(),%#@?=;:/$", "~-_.+!*(),%#@?=;:/$"},
        {"[]{}|\\^`", "%5B%5D%7B%7D%7C%5C%5E%60"},
        {"it's", "it's"},  // the attribute is double-quoted
        {std::string("\0\x1F\x7F\xFF", 4), "%00%1F%7F%FF"},
        {"AZaz09", "AZaz09"},
    };
    for (const Row& r : rows) EXPECT_EQ(run(escape_url, r.in), r.out) << r.in;
}

// Byte-at-a-time forms of the escapers, to check the block scans against:
// every special byte at every position of texts of length 0 to 70, so each
// 16-byte block, the overlapping tail and the short path are all reached.
std::string html_reference(const std::string& in) {
    std::string out;
    // Reading as unsigned char keeps bytes from 0x80 up positive; url_reference relies on the same
    // thing to index the class table and to shift.
    for (unsigned char c : in) {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '&')
            out += "&amp;";
        else if (c == '"')
            out += "&quot;";
        else if (c != 0)
            out += char(c);
    }
    return out;
}

// Takes its set of escaped bytes from CHAR_CLASS, so a comparison with it checks the scanning and
// not the table itself; the Url rows and the ByteClasses test pin that.
std::string url_reference(const std::string& in) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : in) {
        // Must come before the class test: the ampersand carries CHAR_URL_ESCAPE too and would
        // otherwise come out as %26.
        if (c == '&')
            out += "&amp;";
        else if (!(CHAR_CLASS.bits[c] & CHAR_URL_ESCAPE))
            out += char(c);
        else
            out += {'%', hex[c >> 4], hex[c & 15]};
    }
    return out;
}

TEST(Escape, BlockScansMatchTheByteLoop) {
    // The explicit length of 10 keeps the NUL and the five bytes after it.
    const std::string specials("<>&\"\0 \x80\xFF%[", 10);
    for (size_t len = 0; len <= 70; len++) {
        for (size_t pos = 0; pos < len; pos++) {
            for (char sp : specials) {
                std::string in(len, 'a');
                in[pos] = sp;
                // Puts a second special byte among the last three, so the tail has work to do as
                // well. With len 20 and pos 4 it is in[18] = specials[24 % 10], the NUL. It may
                // land on pos itself and replace sp there.
                if (len > 3) in[len - 1 - pos % 3] = specials[(pos + len) % specials.size()];
                ASSERT_EQ(run(escape_html, in), html_reference(in))
                    << "len " << len << " pos " << pos;
                ASSERT_EQ(run(escape_url, in), url_reference(in))
                    << "len " << len << " pos " << pos;
            }
        }
    }
}

// Escapes `in` placed at `align` bytes into a buffer of its own (so that a
// read past the text shows under the sanitizers), with the writer already
// holding `fill` bytes: texts near the end of the writer's buffer make the
// escapers flush in the middle of a text.
std::string run_at(EscapeFn fn, const std::string& in, size_t align, uint32_t fill,
                   uint32_t* position) {
    Capture out;
    Writer w;
    writer_init(&w, capture_output, &out);
    std::string pad(fill, '.');
    writer_put(&w, pad.data(), fill);
    // Sized to end exactly where the text ends; spare room would hide a read past it.
    std::vector<char> block(align + in.size());
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!in.empty()) memcpy(block.data() + align, in.data(), in.size());
    fn(&w, block.data() + align, uint32_t(in.size()));
    *position = w.position;
    // The position is stored before this flush. Callers expect it to equal fill plus the escaped
    // size, so it has to go on counting across flushes made along the way.
    writer_flush(&w);
    return out.bytes.substr(fill);
}

// How the HTML renderer's text callback escapes: the inline short path,
// else escape_html.
void escape_html_with_short_path(Writer* w, const char* bytes, uint32_t n) {
    // The fallback starts again at the first byte, so a short path that declines must have written
    // nothing, or its output would appear twice.
    if (!escape_html_short(w, bytes, n)) escape_html(w, bytes, n);
}

TEST(Escape, EveryAlignmentFillAndLength) {
    // A hundred quotes grow to 600 bytes, so at WRITER_BUFFER_SIZE - 700 even the longest result
    // fits, while the later fills make texts meet the end of the buffer at different points.
    const uint32_t fills[] = {0,
                              1,
                              100,
                              WRITER_BUFFER_SIZE - 700,
                              WRITER_BUFFER_SIZE - 129,
                              WRITER_BUFFER_SIZE - 128,
                              WRITER_BUFFER_SIZE - 127,
                              WRITER_BUFFER_SIZE - 60,
                              WRITER_BUFFER_SIZE - 33,
                              WRITER_BUFFER_SIZE - 16,
                              WRITER_BUFFER_SIZE - 1,
                              WRITER_BUFFER_SIZE};
    const char alphabet[] = {'a', '<', '>', '&', '"', '\0', '\x80', ' ', '%', 'z'};
    uint32_t seed = 1;
    // A fixed-seed generator, so a failure repeats on the next run. The product wraps at 32 bits
    // by design, and the high half is used because the low bits of such a generator repeat
    // quickly. The first call gives 16838, and 16838 % 10 picks index 8, the percent sign.
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    for (size_t len = 0; len <= 100; len++) {
        // Clean, one byte to escape in the middle, every byte, and a random mix.
        std::vector<std::string> texts = {std::string(len, 'a'), std::string(len, 'b'),
                                          std::string(len, '"'), std::string(len, 'c')};
        // An empty text has no middle byte, and index 0 would be the string's terminator, which
        // must not be changed.
        if (len) texts[1][len / 2] = '&';
        for (char& c : texts[3]) c = alphabet[next() % sizeof alphabet];
        for (size_t align = 0; align < 16; align++) {
            for (uint32_t fill : fills) {
                for (const std::string& in : texts) {
                    uint32_t pos = 0;
                    std::string html = html_reference(in), url = url_reference(in);
                    ASSERT_EQ(run_at(escape_html, in, align, fill, &pos), html)
                        << "len " << len << " align " << align << " fill " << fill;
                    ASSERT_EQ(pos, fill + html.size());
                    ASSERT_EQ(run_at(escape_html_with_short_path, in, align, fill, &pos), html)
                        << "len " << len << " align " << align << " fill " << fill;
                    ASSERT_EQ(pos, fill + html.size());
                    ASSERT_EQ(run_at(escape_url, in, align, fill, &pos), url)
                        << "len " << len << " align " << align << " fill " << fill;
                    ASSERT_EQ(pos, fill + url.size());
                }
            }
        }
    }
}

TEST(Escape, DenseTextsOfEverySize) {
    // Long texts where nearly every byte grows six- or threefold, around
    // the writer's buffer size (the run-by-run path starts there).
    uint32_t seed = 7;
    for (size_t len : {200u, 681u, 682u, 700u, 2000u, WRITER_BUFFER_SIZE - 1u, WRITER_BUFFER_SIZE,
                       WRITER_BUFFER_SIZE + 1u, 3 * WRITER_BUFFER_SIZE}) {
        for (int variant = 0; variant < 3; variant++) {
            std::string in(len, '"');
            // 0xFF passes through HTML unchanged but triples in a URL, while a quote grows sixfold
            // in HTML and threefold in a URL.
            if (variant == 1) in.assign(len, '\xFF');
            if (variant == 2)
                for (char& c : in) {
                    seed = seed * 1103515245u + 12345u;
                    // The literal holds eight bytes, with a NUL at index 4 followed by the letter
                    // x; the modulus leaves out its terminator.
                    c = "<>&\"\0x \x80"[(seed >> 16) % 8];
                }
            for (uint32_t fill : {0u, 1u, WRITER_BUFFER_SIZE - 200u}) {
                uint32_t pos = 0;
                EXPECT_EQ(run_at(escape_html, in, 3, fill, &pos), html_reference(in))
                    << "len " << len << " variant " << variant;
                EXPECT_EQ(run_at(escape_url, in, 3, fill, &pos), url_reference(in))
                    << "len " << len << " variant " << variant;
            }
        }
    }
}

TEST(Escape, ByteClasses) {
    int html = 0, url_safe = 0;
    for (int b = 0; b < 256; b++) {
        if (CHAR_CLASS.bits[b] & CHAR_HTML_ESCAPE) html++;
        if (!(CHAR_CLASS.bits[b] & CHAR_URL_ESCAPE)) url_safe++;
    }
    // Five is the number of bytes html_reference treats specially: the two angle brackets, the
    // ampersand, the double quote and NUL. Only the count is checked here, not which bytes carry
    // the bit.
    EXPECT_EQ(html, 5);
    EXPECT_EQ(url_safe, 62 + 20);  // letters, digits and ~-_.+!*(),%#@?=;:/$'
}

TEST(Escape, LongRunsPassTheWriterBuffer) {
    std::string in(3 * WRITER_BUFFER_SIZE + 7, 'a');
    // The last place in the first buffer's worth of text, so the four bytes of &lt; straddle the
    // boundary.
    in[WRITER_BUFFER_SIZE - 1] = '<';
    in[2 * WRITER_BUFFER_SIZE] = ' ';
    std::string html = run(escape_html, in), url = run(escape_url, in);
    std::string want_html = in, want_url = in;
    want_html.replace(WRITER_BUFFER_SIZE - 1, 1, "&lt;");
    // Replaced from back to front: putting %3C in first would lengthen the string by two and move
    // the space away from its index.
    want_url.replace(2 * WRITER_BUFFER_SIZE, 1, "%20");
    want_url.replace(WRITER_BUFFER_SIZE - 1, 1, "%3C");
    EXPECT_EQ(html, want_html);
    EXPECT_EQ(url, want_url);
}

TEST(Utf8, EncodeBoundaries) {
    struct Cp {
        uint32_t cp;
        std::string bytes;
    };
    // The rows sit on both sides of each change in length. U+07FF fills the 5 + 6 payload bits of
    // two bytes (DF BF), so U+0800 needs three. Zero, surrogates and values above 0x10FFFF yield
    // U+FFFD, the bytes EF BF BD.
    const std::vector<Cp> rows = {
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0xD7FF, "\xED\x9F\xBF"},
        {0xD800, "\xEF\xBF\xBD"},
        {0xDFFF, "\xEF\xBF\xBD"},
        {0xE000, "\xEE\x80\x80"},
        {0, "\xEF\xBF\xBD"},
        {0x110000, "\xEF\xBF\xBD"},
        {0xFFFFFFFF, "\xEF\xBF\xBD"},
    };
    for (const Cp& r : rows) {
        char out[4];
        uint32_t n = encode_utf8(r.cp, out);
        // The encoder's result is a length and the buffer has no room for a terminator after four
        // bytes, so the string is built from n.
        EXPECT_EQ(std::string(out, n), r.bytes) << std::hex << r.cp;
    }
}

std::string entity(const std::string& ref, EscapeFn esc) {
    Capture out;
    Writer w;
    writer_init(&w, capture_output, &out);
    render_entity(&w, ref.data(), uint32_t(ref.size()), esc);
    writer_flush(&w);
    return out.bytes;
}

TEST(Entities, RenderAndDecode) {
    struct E {
        const char* ref;
        const char* html;
        const char* url;
        const char* plain;
    };
    // Each reference is rendered through both escapers and then decoded without one. A known name
    // is decoded first and its character escaped, so &quot; gives %22 in a URL. An unknown name
    // stays as source text whose ampersand is escaped, and names are case-sensitive, which makes
    // &Amp; unknown.
    const std::vector<E> rows = {
        {"&#60;", "&lt;", "%3C", "<"},
        {"&#32;", " ", "%20", " "},
        {"&#0;", "\xEF\xBF\xBD", "%EF%BF%BD", "\xEF\xBF\xBD"},
        {"&#x110000;", "\xEF\xBF\xBD", "%EF%BF%BD", "\xEF\xBF\xBD"},
        // Surrogate code points are not characters: U+FFFD, in both notations.
        {"&#xD800;", "\xEF\xBF\xBD", "%EF%BF%BD", "\xEF\xBF\xBD"},
        {"&#55296;", "\xEF\xBF\xBD", "%EF%BF%BD", "\xEF\xBF\xBD"},
        {"&#xDFFF;", "\xEF\xBF\xBD", "%EF%BF%BD", "\xEF\xBF\xBD"},
        {"&#X41;", "A", "A", "A"},
        {"&#x10FFFF;", "\xF4\x8F\xBF\xBF", "%F4%8F%BF%BF", "\xF4\x8F\xBF\xBF"},
        {"&#1234567;", "\xEF\xBF\xBD", "%EF%BF%BD", "\xEF\xBF\xBD"},
        // 2^32 + 65 would wrap to 'A' in 32 bits; it stays out of range.
        {"&#4294967361;", "\xEF\xBF\xBD", "%EF%BF%BD", "\xEF\xBF\xBD"},
        {"&#xFFFFFFFF41;", "\xEF\xBF\xBD", "%EF%BF%BD", "\xEF\xBF\xBD"},
        {"&amp;", "&amp;", "&amp;", "&"},
        {"&quot;", "&quot;", "%22", "\""},
        {"&ngE;", "\xE2\x89\xA7\xCC\xB8", "%E2%89%A7%CC%B8", "\xE2\x89\xA7\xCC\xB8"},
        {"&fjlig;", "fj", "fj", "fj"},
        {"&bogus;", "&amp;bogus;", "&amp;bogus;", "&bogus;"},
        {"&Amp;", "&amp;Amp;", "&amp;Amp;", "&Amp;"},
    };
    for (const E& r : rows) {
        EXPECT_EQ(entity(r.ref, escape_html), r.html) << r.ref;
        EXPECT_EQ(entity(r.ref, escape_url), r.url) << r.ref;
        Capture plain;
        Writer w;
        writer_init(&w, capture_output, &plain);
        decode_entity(&w, r.ref, uint32_t(strlen(r.ref)));
        writer_flush(&w);
        EXPECT_EQ(plain.bytes, r.plain) << r.ref;
    }
}

TEST(AttrStrings, PartsByType) {
    // "a<" normal, "&lt;" entity, NUL, "&bad;" entity, "\"" normal.
    const char data[] = "a<&lt;\0&bad;\"";
    TextType types[] = {TEXT_NORMAL, TEXT_ENTITY, TEXT_NULLCHAR, TEXT_ENTITY, TEXT_NORMAL};
    // One more offset than there are parts: part i runs from offsets[i] to offsets[i + 1], and the
    // last entry equals the size. Part 1 covers bytes 2 to 6, which is &lt;.
    uint32_t offsets[] = {0, 2, 6, 7, 12, 13};
    AttrString s = {data, 13, types, offsets};
    auto write = [&](EscapeFn esc, int verbatim) {
        Capture out;
        Writer w;
        writer_init(&w, capture_output, &out);
        write_attr_string(&w, &s, esc, verbatim);
        writer_flush(&w);
        return out.bytes;
    };
    EXPECT_EQ(write(escape_html, 0), "a&lt;&lt;\xEF\xBF\xBD&amp;bad;&quot;");
    // The verbatim flag affects only the unknown reference, which keeps its bare ampersand; the
    // decoded one is still escaped.
    EXPECT_EQ(write(escape_html, 1), "a&lt;&lt;\xEF\xBF\xBD&bad;&quot;");
    // The replacement for NUL goes out as raw bytes and bypasses the escaper, or it would read
    // %EF%BF%BD here.
    EXPECT_EQ(write(escape_url, 0), "a%3C%3C\xEF\xBF\xBD&amp;bad;%22");
    EXPECT_EQ(write(write_plain, 0), std::string("a<<\xEF\xBF\xBD&bad;\""));

    // The walk ends at the first part whose offset reaches size.
    AttrString cut = {data, 6, types, offsets};
    Capture out;
    Writer w;
    writer_init(&w, capture_output, &out);
    // With size 6, parts 0 and 1 start at 0 and 2 and are written; part 2 starts at 6, which ends
    // the walk.
    write_attr_string(&w, &cut, escape_html, 0);
    AttrString empty = {nullptr, 0, nullptr, nullptr};
    // Size 0 comes with null arrays, so nothing may be read through them. It shares the output
    // above, where a stray byte would show.
    write_attr_string(&w, &empty, escape_html, 0);
    writer_flush(&w);
    EXPECT_EQ(out.bytes, "a&lt;&lt;");
}

}  // namespace
