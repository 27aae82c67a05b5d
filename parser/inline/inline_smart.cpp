// Smart punctuation: rewrites the ordinary text runs of inline emission.
// Quotes pair by flanking, as emphasis delimiters do, on one stack per
// block; dashes and ellipses are decided by their own run.
#include "parser/inline/inline_smart.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VORN_SMART_AVX2 1
#endif

#include "parser/inline/inline_internal.h"
#include "parser/unicode.h"

namespace {

enum SmartGlyph : uint8_t {
    GLYPH_LEFT_SINGLE,   // U+2018
    GLYPH_RIGHT_SINGLE,  // U+2019, also the apostrophe
    GLYPH_LEFT_DOUBLE,   // U+201C
    GLYPH_RIGHT_DOUBLE,  // U+201D
};

const char* const GLYPHS[] = {"\xE2\x80\x98", "\xE2\x80\x99", "\xE2\x80\x9C", "\xE2\x80\x9D"};
const char EN_DASH[] = "\xE2\x80\x93";
const char EM_DASH[] = "\xE2\x80\x94";
const char ELLIPSIS[] = "\xE2\x80\xA6";

// Character class (0 whitespace, 1 punctuation, 2 other) before and after
// the byte at off; the document's ends count as whitespace.
// An ASCII byte is its own code point on either side (no UTF-8 sequence
// ends or starts with one beyond itself): most quotes need no decoding.
int class_before(ParserContext* ctx, uint32_t off) {
    if (off == 0) return 0;
    unsigned char c = static_cast<unsigned char>(ctx->text[off - 1]);
    if (c < 0x80) return ASCII_CLASSES.c[c];
    return classify_code_point(decode_utf8_before(ctx, off));
}

int class_after(ParserContext* ctx, uint32_t off) {
    if (off + 1 >= ctx->size) return 0;
    unsigned char c = static_cast<unsigned char>(ctx->text[off + 1]);
    if (c < 0x80) return ASCII_CLASSES.c[c];
    uint32_t used;
    return classify_code_point(decode_utf8(ctx->text + off + 1, ctx->size - off - 1, &used));
}

SmartQuote classify_quote(ParserContext* ctx, uint32_t off) {
    int before = class_before(ctx, off), after = class_after(ctx, off);
    bool left = after != 0 && (after != 1 || before != 2);
    bool right = before != 0 && (before != 1 || after != 2);
    char kind = ctx->text[off];
    char prev = off > 0 ? ctx->text[off - 1] : '\n';
    SmartQuote q = {};
    q.offset = off;
    q.below = -1;
    q.kind = kind;
    // "[a]'s" and "(b)'s" are possessives, not openings.
    q.can_open = left && !right && !(kind == '\'' && (prev == ']' || prev == ')'));
    q.can_close = right;
    // Unpaired, a single quote is an apostrophe; a double quote faces the
    // way it could close.
    q.glyph = kind == '\''  ? GLYPH_RIGHT_SINGLE
              : q.can_close ? GLYPH_RIGHT_DOUBLE
                            : GLYPH_LEFT_DOUBLE;
    return q;
}

// Whether the byte at i may start a replacement: a quote, or a hyphen or
// dot followed by another (a lone one stays as it is).
inline bool may_replace(const char* text, uint32_t i, uint32_t readable) {
    char c = text[i];
    if (c == '\'' || c == '"') return true;
    return (c == '-' || c == '.') && i + 1 < readable && text[i + 1] == c;
}

// Index of the first byte in text[from, size) that may start a replacement,
// or size. `readable` bytes from text on lie in the document: blocks of
// sixteen (and the byte after, for pairs) may be loaded past `size` and the
// excess masked, so that the short runs of inline text take one step.
[[gnu::always_inline]] inline uint32_t next_smart_byte(const char* text, uint32_t from,
                                                       uint32_t size, uint32_t readable) {
    uint32_t i = from;
#if defined(__SSE2__)
    const __m128i single = _mm_set1_epi8('\''), dbl = _mm_set1_epi8('"');
    const __m128i hyphen = _mm_set1_epi8('-'), dot = _mm_set1_epi8('.');
    for (; i < size && i + 17 <= readable; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + 1));
        __m128i quotes = _mm_or_si128(_mm_cmpeq_epi8(v, single), _mm_cmpeq_epi8(v, dbl));
        __m128i dashes = _mm_and_si128(_mm_cmpeq_epi8(v, hyphen), _mm_cmpeq_epi8(w, hyphen));
        __m128i dots = _mm_and_si128(_mm_cmpeq_epi8(v, dot), _mm_cmpeq_epi8(w, dot));
        uint32_t bits =
            uint32_t(_mm_movemask_epi8(_mm_or_si128(quotes, _mm_or_si128(dashes, dots))));
        if (size - i < 16) bits &= (1u << (size - i)) - 1;
        if (bits) return i + uint32_t(__builtin_ctz(bits));
    }
    if (i >= size) return size;
#endif
    while (i < size && !may_replace(text, i, readable)) i++;
    return i;
}

#if defined(VORN_SMART_AVX2)
// The bytes at p that may start a replacement: a quote, or a hyphen or dot
// followed by the same byte.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i smart_hits_avx2(const char* p) {
    const __m256i single = _mm256_set1_epi8('\''), dbl = _mm256_set1_epi8('"');
    const __m256i hyphen = _mm256_set1_epi8('-'), dot = _mm256_set1_epi8('.');
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    __m256i quotes = _mm256_or_si256(_mm256_cmpeq_epi8(v, single), _mm256_cmpeq_epi8(v, dbl));
    __m256i pairs =
        _mm256_and_si256(_mm256_cmpeq_epi8(v, w),
                         _mm256_or_si256(_mm256_cmpeq_epi8(v, hyphen), _mm256_cmpeq_epi8(v, dot)));
    return _mm256_or_si256(quotes, pairs);
}

[[gnu::target("avx2")]] uint32_t first_smart_byte_avx2(const char* text, uint32_t n) {
    uint32_t i = 0;
    // Sixty-four bytes a step, one test for both halves: most text has
    // nothing for a long way.
    for (; i + 65 <= n; i += 64) {
        __m256i a = smart_hits_avx2(text + i), b = smart_hits_avx2(text + i + 32);
        if (_mm256_testz_si256(_mm256_or_si256(a, b), _mm256_or_si256(a, b))) continue;
        uint64_t bits =
            uint32_t(_mm256_movemask_epi8(a)) | uint64_t(uint32_t(_mm256_movemask_epi8(b))) << 32;
        return i + uint32_t(__builtin_ctzll(bits));
    }
    for (; i + 33 <= n; i += 32) {
        uint32_t bits = uint32_t(_mm256_movemask_epi8(smart_hits_avx2(text + i)));
        if (bits) return i + uint32_t(__builtin_ctz(bits));
    }
    return next_smart_byte(text, i, n, n);
}
#endif

// Index of the first byte in text[0, n) that may start a replacement, or
// n; n reaches the document's end.
uint32_t first_smart_byte(const char* text, uint32_t n) {
#if defined(VORN_SMART_AVX2)
    if (__builtin_cpu_supports("avx2")) return first_smart_byte_avx2(text, n);
#endif
    return next_smart_byte(text, 0, n, n);
}

// The document offset of the first byte at or after `from` that may start
// a replacement; limit or more when there is none before `limit`. Blocks
// and their runs are walked in document order, so one scan ahead to the
// next such byte answers every run and block before it: text without any
// is scanned once, not once per block and again per run.
[[gnu::always_inline]] inline uint32_t next_smart_offset(ParserContext* ctx, SmartState* f,
                                                         uint32_t from, uint32_t limit) {
    if (f->scan_from <= from && from <= f->next_hit) return f->next_hit;
    if (from < f->scan_from && f->scan_from != UINT32_MAX) {
        // Back in text already scanned (a block walked again): only the
        // range asked for, so that going back never scans far ahead.
        return from + next_smart_byte(ctx->text + from, 0, limit - from, ctx->size - from);
    }
    f->scan_from = from;
    f->next_hit = from + first_smart_byte(ctx->text + from, ctx->size - from);
    return f->next_hit;
}

// next_smart_offset for a run at text (in the document) of `size` bytes,
// as an index in the run: size when none.
uint32_t next_in_run(ParserContext* ctx, SmartState* f, const char* text, uint32_t i,
                     uint32_t size) {
    uint32_t at = uint32_t(text - ctx->text);
    uint32_t next = next_smart_offset(ctx, f, at + i, at + size) - at;
    return next < size ? next : size;
}

int record_quotes(ParserContext* ctx, SmartState* f, const char* text, uint32_t size) {
    for (uint32_t i = next_in_run(ctx, f, text, 0, size); i < size;
         i = next_in_run(ctx, f, text, i + 1, size)) {
        if (text[i] != '\'' && text[i] != '"') continue;
        if (ctx_array_reserve(ctx, &f->quotes) < 0) return -1;
        f->quotes.items[f->quotes.count++] = classify_quote(ctx, uint32_t(text + i - ctx->text));
    }
    return 0;
}

int pass_on(ParserContext* ctx, const char* text, uint32_t size) {
    return size ? ctx_text(ctx, TEXT_NORMAL, text, size) : 0;
}

// The glyph of the quote at off: the planned one, or the one it has alone.
uint8_t quote_glyph(ParserContext* ctx, SmartState* f, uint32_t off) {
    if (f->next_quote < f->quotes.count && f->quotes.items[f->next_quote].offset == off)
        return f->quotes.items[f->next_quote++].glyph;
    return classify_quote(ctx, off).glyph;
}

// A run of n hyphens (n >= 2): em dashes when n is a multiple of 3, en
// dashes when it is even, else em dashes then one or two en dashes.
int write_dashes(ParserContext* ctx, uint32_t n) {
    uint32_t em, en;
    if (n % 3 == 0) {
        em = n / 3;
        en = 0;
    } else if (n % 2 == 0) {
        em = 0;
        en = n / 2;
    } else if (n % 3 == 2) {
        em = (n - 2) / 3;
        en = 1;
    } else {
        em = (n - 4) / 3;
        en = 2;
    }
    int rc = 0;
    for (uint32_t k = 0; k < em && rc == 0; k++) rc = pass_on(ctx, EM_DASH, 3);
    for (uint32_t k = 0; k < en && rc == 0; k++) rc = pass_on(ctx, EN_DASH, 3);
    return rc;
}

int write_smart(ParserContext* ctx, SmartState* f, const char* text, uint32_t size) {
    uint32_t plain = 0;
    int rc = 0;
    for (uint32_t i = next_in_run(ctx, f, text, 0, size); i < size && rc == 0;
         i = next_in_run(ctx, f, text, i, size)) {
        char c = text[i];
        uint32_t n = 1;
        if (c == '-') {
            while (i + n < size && text[i + n] == '-') n++;
            if (n == 1) {
                i++;
                continue;
            }
        } else if (c == '.') {
            if (i + 2 >= size || text[i + 1] != '.' || text[i + 2] != '.') {
                i++;
                continue;
            }
            n = 3;
        }
        rc = pass_on(ctx, text + plain, i - plain);
        if (rc) break;
        if (c == '-')
            rc = write_dashes(ctx, n);
        else if (c == '.')
            rc = pass_on(ctx, ELLIPSIS, 3);
        else
            rc = pass_on(ctx, GLYPHS[quote_glyph(ctx, f, uint32_t(text + i - ctx->text))], 3);
        i += n;
        plain = i;
    }
    return rc ? rc : pass_on(ctx, text + plain, size - plain);
}

}  // namespace

void smart_install(ParserContext* ctx, SmartState* s) {
    *s = SmartState{};
    s->scan_from = UINT32_MAX;  // nothing scanned yet
    ctx->smart = s;
}

void smart_free(SmartState* s) {
    parser_array_free(&s->quotes);
}

bool smart_block_scan(ParserContext* ctx, const BlockLine* lines, uint32_t count) {
    uint32_t end = lines[count - 1].end;
    return next_smart_offset(ctx, ctx->smart, lines[0].beg, end) < end;
}

int smart_run(ParserContext* ctx, const char* text, uint32_t size) {
    SmartState* f = ctx->smart;
    if (f->verbatim > 0) return pass_on(ctx, text, size);
    if (f->planning) return record_quotes(ctx, f, text, size);
    return write_smart(ctx, f, text, size);
}

bool smart_block_needs_plan(ParserContext* ctx, const BlockLine* lines, uint32_t count) {
    // Quotes inside code spans, math, raw HTML and autolinks are not text:
    // the resolved marks give their extents, in offset order.
    const InlineMark* m = ctx->inl.marks.items;
    uint32_t marks = ctx->inl.marks.count, mi = 0, skip_end = 0;
    // Between the lines lie only line endings and container prefixes. The
    // scan ahead that found work in the block found its first candidate
    // byte: no quote lies before it.
    const SmartState* f = ctx->smart;
    uint32_t from = lines[0].beg;
    if (f->scan_from <= from && from < f->next_hit) from = f->next_hit;
    if (from > lines[count - 1].end) from = lines[count - 1].end;
    const char* p = ctx->text + from;
    const char* end = ctx->text + lines[count - 1].end;
    while ((p = static_cast<const char*>(memchr(p, '\'', size_t(end - p)))) != nullptr) {
        uint32_t off = uint32_t(p - ctx->text);
        p++;
        // After a letter or digit a quote closes or is an apostrophe (the
        // marks before it are passed over with those before the next).
        if (class_before(ctx, off) == 2) continue;
        for (; mi < marks && m[mi].start <= off; mi++) {
            const InlineMark& k = m[mi];
            if (!is_resolved_opener(k)) continue;
            if (kind_in(KINDS_VERBATIM, k.kind) && k.forward >= 0 && m[k.forward].end > skip_end)
                skip_end = m[k.forward].end;
        }
        if (off < skip_end) continue;
        if (classify_quote(ctx, off).can_open) return true;
    }
    return false;
}

void smart_plan_begin(ParserContext* ctx) {
    SmartState* f = ctx->smart;
    f->quotes.count = 0;
    f->next_quote = 0;
    f->verbatim = 0;
    f->planning = 1;
    f->saved = ctx->callbacks;
    ctx->callbacks.enter_span = ignore_span;
    ctx->callbacks.leave_span = ignore_span;
    ctx->callbacks.text = ignore_text;
}

void smart_plan_end(ParserContext* ctx) {
    SmartState* f = ctx->smart;
    if (!f->planning) return;
    f->planning = 0;
    f->verbatim = 0;
    ctx->callbacks = f->saved;
    // Each closer takes the nearest opener of its kind below it on the
    // stack; the openers above that one are left unpaired.
    SmartQuote* q = f->quotes.items;
    int32_t top = -1;
    for (uint32_t i = 0; i < f->quotes.count; i++) {
        if (q[i].can_close) {
            int32_t j = top;
            while (j >= 0 && q[j].kind != q[i].kind) j = q[j].below;
            if (j >= 0) {
                bool single = q[i].kind == '\'';
                q[j].glyph = single ? GLYPH_LEFT_SINGLE : GLYPH_LEFT_DOUBLE;
                q[i].glyph = single ? GLYPH_RIGHT_SINGLE : GLYPH_RIGHT_DOUBLE;
                top = q[j].below;
                continue;
            }
        }
        if (q[i].can_open) {
            q[i].below = top;
            top = int32_t(i);
        }
    }
}

void smart_block_done(ParserContext* ctx) {
    SmartState* f = ctx->smart;
    f->quotes.count = 0;
    f->next_quote = 0;
    f->verbatim = 0;
}
