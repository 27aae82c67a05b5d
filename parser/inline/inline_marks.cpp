// Inline marks: the mark array, the collection scan of a block with its
// dispatch to the constructs' scans, the order of the resolution passes and
// the generic pass loop with its dispatch to the constructs' rules.
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "parser/inline/inline.h"
#include "parser/inline/inline_internal.h"
#include "parser/inline/inline_stops.h"
#include "parser/unicode.h"

namespace {

// The flags any construct's row names: no other flag changes the tables.
constexpr uint32_t construct_flags() {
    uint32_t f = 0;
    for (const InlineConstructRow& r : INLINE_CONSTRUCTS) f |= r.flags;
    return f;
}

// The map and stop table of the last flags used on this thread. A stream
// parses its tail several times a push, and a batch parses many documents,
// all with the same flags: deriving the tables again each time cost more
// than a short document's inline scan.
struct ScanTables {
    bool valid;
    uint32_t flags;  // masked by construct_flags()
    unsigned char map[256];
    StopTable stops;
};

const ScanTables& scan_tables(uint32_t flags) {
    static thread_local ScanTables last;
    flags &= construct_flags();
    if (!last.valid || last.flags != flags) {
        memset(last.map, 0, sizeof last.map);
        for (const InlineConstructRow& r : INLINE_CONSTRUCTS)
            if (!r.flags || (flags & r.flags))
                for (char b : r.bytes) last.map[static_cast<unsigned char>(b)] = 1;
        stop_table_init(&last.stops, last.map);
        last.flags = flags;
        last.valid = true;
    }
    return last;
}

}  // namespace

void inline_mark_map(uint32_t flags, unsigned char* map) {
    memcpy(map, scan_tables(flags).map, 256);
}

void inline_state_init(ParserContext* ctx) {
    InlineState* st = &ctx->inl;
    empty_opener_stacks(ctx);
    st->bracket_pairs_head = st->bracket_pairs_tail = -1;
    st->in_table_cell = 0;
}

void inline_state_free(ParserContext* ctx) {
    InlineState* st = &ctx->inl;
    free_owned_titles(ctx);
    parser_array_free(&st->titles);
    parser_array_free(&st->marks);
    parser_array_free(&st->attr_records);
    parser_array_free(&st->scratch);
}

int grow_marks(ParserContext* ctx) {
    return ctx_array_reserve(ctx, &ctx->inl.marks);
}

int insert_mark(ParserContext* ctx, uint32_t index, uint8_t kind, uint16_t flags, uint32_t start,
                uint32_t end) {
    InlineState* st = &ctx->inl;
    if (st->marks.count == st->marks.capacity && grow_marks(ctx) < 0) return -1;
    InlineMark* m = st->marks.items;
    for (uint32_t k = 0; k < st->marks.count; k++) {
        if (m[k].back >= int32_t(index)) m[k].back++;
        if (m[k].forward >= int32_t(index)) m[k].forward++;
    }
    memmove(m + index + 1, m + index, (st->marks.count - index) * sizeof *m);
    m[index] = unpaired_mark(kind, flags, start, end);
    note_kind(st, kind);
    st->marks.count++;
    return 0;
}

uint32_t find_line(const BlockLine* lines, uint32_t count, uint32_t off) {
    uint32_t lo = 0, hi = count;  // answer in [lo, hi)
    while (hi - lo > 1) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (lines[mid].beg <= off)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

uint32_t decode_utf8_before(ParserContext* ctx, uint32_t off) {
    const unsigned char* t = reinterpret_cast<const unsigned char*>(ctx->text);
    if (off == 0) return 0;
    for (uint32_t len = 2; len <= 4 && len <= off; len++) {
        unsigned char lead = t[off - len];
        if ((lead & 0xC0) == 0x80) continue;  // still a continuation byte
        bool ok = (len == 2 && lead >= 0xC0 && lead <= 0xDF) ||
                  (len == 3 && lead >= 0xE0 && lead <= 0xEF) ||
                  (len == 4 && lead >= 0xF0 && lead <= 0xF7);
        if (!ok) break;
        for (uint32_t k = 1; k < len; k++)
            if ((t[off - len + k] & 0xC0) != 0x80) ok = false;
        if (!ok) break;
        uint32_t used;
        return decode_utf8(ctx->text + off - len, len, &used);
    }
    return uint32_t(int32_t(static_cast<signed char>(t[off - 1])));
}

CharClass classify_code_point(uint32_t cp) {
    if (cp < 0x80) {
        // U+000B is no Unicode whitespace (Zs, tab, line feed, form feed, CR).
        if (cp == ' ' || cp == '\t' || cp == '\n' || cp == '\f' || cp == '\r') return CHAR_SPACE;
        return is_ascii_punct(static_cast<unsigned char>(cp)) ? CHAR_PUNCT : CHAR_OTHER;
    }
    if (is_unicode_whitespace(cp)) return CHAR_SPACE;
    if (is_unicode_punctuation(cp)) return CHAR_PUNCT;
    return CHAR_OTHER;
}

void empty_opener_stacks(ParserContext* ctx) {
    for (uint32_t k = 0; k < OPENER_STACK_COUNT; k++) ctx->inl.opener_stacks[k] = -1;
}

// Bit k set when stack k's top is at or beyond index `opener` (>= 0).
static uint32_t stacks_reaching(const int32_t* tops, int32_t opener) {
    static_assert(OPENER_STACK_COUNT == 16, "four vectors of four tops");
#if defined(__SSE2__)
    // Most stacks are empty (-1) or end before the opener; four compares
    // find the few that need popping.
    const __m128i lim = _mm_set1_epi32(opener - 1);
    uint32_t bits = 0;
    for (uint32_t k = 0; k < 4; k++) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tops + 4 * k));
        bits |= uint32_t(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(v, lim)))) << (4 * k);
    }
    return bits;
#else
    uint32_t bits = 0;
    for (uint32_t k = 0; k < OPENER_STACK_COUNT; k++)
        if (tops[k] >= opener) bits |= 1u << k;
    return bits;
#endif
}

void cancel_marks_between(ParserContext* ctx, int32_t opener, int32_t closer, int make_fillers) {
    InlineMark* m = ctx->inl.marks.items;
    for (uint32_t bits = stacks_reaching(ctx->inl.opener_stacks, opener); bits; bits &= bits - 1) {
        int32_t* top = &ctx->inl.opener_stacks[__builtin_ctz(bits)];
        while (*top >= opener) *top = m[*top].forward;
    }
    if (!make_fillers) return;
    for (int32_t k = opener + 1; k < closer; k++) make_filler(&m[k]);
}

// ---- Collection ----

// Whether the mark byte at p on the line [beg, end) certainly makes no mark
// and lets the scan go on at p + 1, so the scan passes it over at once: a
// "." not after "www", a ":" followed by neither a letter (component) nor
// "/" (permissive URL), and a "!" not before "[". Prose has many of these.
// Only used while no skip range is set, since a stop inside one would jump
// to its end instead.
static bool stop_is_inert(const unsigned char* t, uint32_t beg, uint32_t p, uint32_t end) {
    switch (t[p]) {
        case '.':
            return p - beg < 3 || t[p - 1] != 'w';
        case ':':
            return p + 1 >= end || (!is_ascii_alpha(t[p + 1]) && t[p + 1] != '/');
        case '!':
            return p + 1 >= end || t[p + 1] != '[';
        default:
            return false;
    }
}

// Loads the stop bits of the window starting at off (< s->block_end).
static void fill_stops(InlineScan* s, uint32_t off) {
    ParserContext* ctx = s->ctx;
    uint32_t n = s->block_end - off < STOP_WINDOW ? s->block_end - off : STOP_WINDOW;
    s->stops_beg = off;
    s->stops_end = off + n;
    find_stop_bits(&ctx->inl.stop_table, ctx->text, ctx->size, off, n, s->stops);
}

// Offset of the first stop byte in [off, end), or end when there is none.
// Offsets only grow during a scan, so the window moves forward only.
static uint32_t next_stop(InlineScan* s, uint32_t off, uint32_t end) {
    for (;;) {
        if (off >= end) return end;
        if (off < s->stops_beg || off >= s->stops_end) fill_stops(s, off);
        uint32_t lim = end < s->stops_end ? end : s->stops_end;
        uint32_t i = off - s->stops_beg;
        uint32_t w = i >> 6;
        uint64_t word = s->stops[w] & (~uint64_t(0) << (i & 63));
        if (!word) {
            uint32_t last = (lim - 1 - s->stops_beg) >> 6;
            while (!word && w < last) word = s->stops[++w];
        }
        if (word) {
            uint32_t p = s->stops_beg + w * 64 + uint32_t(__builtin_ctzll(word));
            if (p < lim) return p;
        }
        if (end <= s->stops_end) return end;
        off = s->stops_end;
    }
}

// Hands the mark byte at off to its construct's scan; stores where scanning
// continues.
static int scan_byte(InlineScan* s, uint32_t off, uint32_t* next) {
    *next = off + 1;
    const InlineConstruct c = CONSTRUCT_MAPS.by_byte[static_cast<unsigned char>(s->ctx->text[off])];
    switch (c) {
        case CONSTRUCT_NUL:
            return scan_nul_run(s, off, next);
        case CONSTRUCT_BLANKS:
            return scan_blank_run(s, off, next);
        case CONSTRUCT_ESCAPE:
            return scan_escape(s, off, next);
        case CONSTRUCT_ENTITY:
            return scan_entity(s, off, next);
        case CONSTRUCT_CODE:
            return scan_backticks(s, off, next);
        case CONSTRUCT_ANGLE:
            return scan_angle_open(s, off, next);
        case CONSTRUCT_COMPONENT:
            return scan_colon(s, off, next);
        case CONSTRUCT_BARE_URL:
            return scan_permissive_url(s, off, next);
        case CONSTRUCT_BARE_WWW:
            return scan_dot(s, off, next);
        case CONSTRUCT_BARE_EMAIL:
            return scan_at_sign(s, off, next);
        case CONSTRUCT_BRACKET:
            return scan_bracket(s, off, next);
        case CONSTRUCT_WIKI_SEPARATOR:
            return scan_wiki_separator(s, off, next);
        case CONSTRUCT_EMPHASIS:
            return scan_emphasis_run(s, off, next);
        case CONSTRUCT_STRIKETHROUGH:
            return scan_tilde_run(s, off, next);
        case CONSTRUCT_MATH:
            return scan_math_run(s, off, next);
        case CONSTRUCT_FOOTNOTE_REF:  // no byte: made of a bracket pair
        case CONSTRUCT_NONE:
            break;
    }
    return 0;
}

int scan_inline_marks(ParserContext* ctx, const BlockLine* lines, uint32_t line_count) {
    // Only the counts and flags need zeroing: the range and component
    // arrays are read below their counts.
    InlineScan s;
    s.skip_count = 0;
    s.pending_count = 0;
    s.backtick_exhausted = 0;
    s.open_brackets = 0;
    s.bare_links_from = 0;
    s.line = 0;
    s.ctx = ctx;
    ctx->inl.kinds_seen[0] = ctx->inl.kinds_seen[1] = 0;
    s.lines = lines;
    s.line_count = line_count;
    s.block_end = lines[line_count - 1].end;
    s.stops_beg = s.stops_end = 0;
    const unsigned char* t = reinterpret_cast<const unsigned char*>(ctx->text);
    const unsigned char* map = ctx->mark_char_map;
    if (!ctx->inl.stop_table_ready) {
        ctx->inl.stop_table = scan_tables(ctx->callbacks.flags).stops;
        ctx->inl.stop_table_ready = 1;
    }
    const bool every_byte = ctx->inl.stop_table.every_byte;
    // The search runs over the whole block; a stop found tells which line
    // comes next, so lines without one cost a compare. Stops between lines
    // (in a container prefix, say) are passed over.
    uint32_t off = lines[0].beg;
    for (;;) {
        off = next_stop(&s, off, s.block_end);
        if (off >= s.block_end) break;
        while (off >= lines[s.line].end) s.line++;  // the last line ends at block_end
        if (off < lines[s.line].beg) {
            off = lines[s.line].beg;
            continue;
        }
        uint32_t end = lines[s.line].end;
        uint32_t next = off + 1;
        bool handled = false;
        if (t[off] == '`' && s.skip_count == 0) {
            // The commonest stop of technical prose goes straight to its rule.
            if (scan_backticks(&s, off, &next) < 0) return -1;
            handled = true;
        } else if ((every_byte && !map[t[off]]) ||
                   (s.skip_count == 0 && stop_is_inert(t, lines[s.line].beg, off, end))) {
            off++;
            continue;
        }
        for (uint32_t k = 0; !handled && k < s.skip_count; k++) {
            if (off >= s.skip_ranges[k][0] && off < s.skip_ranges[k][1]) {
                next = s.skip_ranges[k][1];
                handled = true;
                break;
            }
        }
        if (!handled && scan_byte(&s, off, &next) < 0) return -1;
        off = next > off ? next : off + 1;  // the scan always moves on
        if (off > end) {
            s.line = find_line(lines, line_count, off);
            if (off < lines[s.line].beg) off = lines[s.line].beg;
        }
    }
    if (s.pending_count && finish_pending_components(&s) < 0) return -1;
    return append_mark(ctx, KIND_END, MARK_DONE, ctx->size, ctx->size) < 0 ? -1 : 0;
}

// ---- Resolution ----

// The rule of mark i's construct; the pass only calls it for its own kinds.
static void apply_rule(ParserContext* ctx, int32_t i) {
    switch (CONSTRUCT_MAPS.by_kind[ctx->inl.marks.items[i].kind]) {
        case CONSTRUCT_ENTITY:
            entity_rule(ctx, i);
            break;
        case CONSTRUCT_BRACKET:
            bracket_rule(ctx, i);
            break;
        case CONSTRUCT_EMPHASIS:
            emphasis_rule(ctx, i);
            break;
        case CONSTRUCT_STRIKETHROUGH:
            tilde_rule(ctx, i);
            break;
        case CONSTRUCT_MATH:
            math_rule(ctx, i);
            break;
        case CONSTRUCT_NONE:
        case CONSTRUCT_NUL:
        case CONSTRUCT_BLANKS:
        case CONSTRUCT_ESCAPE:
        case CONSTRUCT_CODE:
        case CONSTRUCT_ANGLE:
        case CONSTRUCT_COMPONENT:
        case CONSTRUCT_BARE_URL:
        case CONSTRUCT_BARE_WWW:
        case CONSTRUCT_BARE_EMAIL:
        case CONSTRUCT_WIKI_SEPARATOR:
        case CONSTRUCT_FOOTNOTE_REF:
            break;  // resolved by their scan, or by another construct's rule
    }
}

void resolve_pass(ParserContext* ctx, const BlockLine* lines, uint32_t, uint32_t first,
                  uint32_t end, KindSet ks) {
    if (!kinds_present(ctx, ks)) return;   // the pass would only walk
    InlineMark* m = ctx->inl.marks.items;  // rules never grow the array
    uint32_t cursor = lines[0].beg;
    for (uint32_t i = first; i < end; i++) {
        InlineMark* mk = &m[i];
        if (is_resolved_opener(*mk) && mk->kind != KIND_COMPONENT) {
            uint32_t c = uint32_t(mk->forward);
            if (m[c].end > cursor) cursor = m[c].end;
            i = c;
            continue;
        }
        if ((mk->flags & MARK_DONE) || !kind_in(ks, mk->kind) || mk->start < cursor) continue;
        apply_rule(ctx, int32_t(i));
        if (mk->flags & MARK_DONE) {
            uint32_t e = (mk->flags & MARK_OPENS) ? m[mk->forward].end : mk->end;
            if (e > cursor) cursor = e;
        }
    }
}

void resolve_link_text(ParserContext* ctx, const BlockLine* lines, uint32_t line_count,
                       uint32_t first, uint32_t end) {
    // Checked here too: this runs for every block and every link text. Only
    // the passes push openers, so without one the stacks are still empty.
    bool ran = false;
    if (kinds_present(ctx, KINDS_ENTITY)) {
        resolve_pass(ctx, lines, line_count, first, end, KINDS_ENTITY);
        ran = true;
    }
    if (kinds_present(ctx, KINDS_EMPHASIS)) {
        resolve_pass(ctx, lines, line_count, first, end, KINDS_EMPHASIS);
        ran = true;
    }
    if (ran) empty_opener_stacks(ctx);
}

int resolve_inlines(ParserContext* ctx, const BlockLine* lines, uint32_t line_count) {
    InlineState* st = &ctx->inl;
    st->marks.count = 0;
    if (scan_inline_marks(ctx, lines, line_count) < 0) return -1;
    uint32_t n = st->marks.count;
    if (n == 1) {
        // Only the end sentinel: plain text, nothing to resolve.
        st->attr_records.count = 0;
        return 0;
    }
    resolve_pass(ctx, lines, line_count, 0, n, KINDS_BRACKETS);
    int rc = resolve_bracket_pairs(ctx, lines, line_count);
    st->opener_stacks[STACK_BRACKET] = -1;
    st->bracket_pairs_head = st->bracket_pairs_tail = -1;
    if (rc < 0) return -1;
    resolve_link_text(ctx, lines, line_count, 0, n);
    if (kinds_present(ctx, KINDS_EMAIL)) resolve_bare_emails(ctx);
    if ((ctx->callbacks.flags & PARSE_ATTRIBUTES) &&
        collect_attribute_blocks(ctx, lines, line_count) < 0)
        return -1;
    return 0;
}
