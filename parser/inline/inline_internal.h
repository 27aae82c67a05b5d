// The inline mark record and the functions shared between the inline files:
// collection, the resolution passes and their rules, and emission helpers.
#pragma once

#include <cstdint>

#include "parser/chars.h"
#include "parser/context.h"
#include "parser/inline/inline_constructs.h"
#include "parser/link_syntax.h"
#include "parser/tag_filter.h"
#include "parser/unicode.h"

struct InlineMark {
    uint32_t start;    // byte offset of the mark's first byte
    uint32_t end;      // byte offset just past the mark (may equal start)
    int32_t back;      // closer: its opener; bracket_pairs: next opener; else -1
    int32_t forward;   // opener: its closer; on a stack or list: next entry; else -1
    uint8_t kind;      // the mark character, or one of the KIND_ values below
    uint8_t run_mod3;  // "*" "_": the whole run's length mod 3 (the pairing rule reads it)
    uint16_t flags;    // MARK_ bits
};
// The mark array is walked by every pass: the record stays five words.
static_assert(sizeof(InlineMark) == 20, "InlineMark grew");

// Each bit means one thing, whatever the mark's kind.
enum : uint16_t {
    MARK_CAN_OPEN = 0x001,
    MARK_CAN_CLOSE = 0x002,
    MARK_OPENS = 0x004,      // resolved opener; forward is its closer
    MARK_CLOSES = 0x008,     // resolved closer; back is its opener
    MARK_DONE = 0x010,       // resolved; the only marks emission sees
    MARK_DUAL = 0x020,       // "*" "_": the run can open and close
    MARK_NESTED = 0x040,     // "[" "!": another bracket opened inside
    MARK_AUTOLINK = 0x080,   // "<" ">": autolink, not raw HTML
    MARK_MAILTO = 0x100,     // "<" ">": e-mail autolink
    MARK_ENTERED = 0x200,    // permissive closer: its span was entered
    MARK_REFERENCE = 0x400,  // "[" "!": the link's destination is a reference definition's
};

// The class of the character beside a delimiter run. The values are
// ordered: the flanking test compares classes (flanking_flags).
enum CharClass : uint8_t {
    CHAR_SPACE = 0,  // whitespace (ASCII or Unicode), or the line's edge
    CHAR_PUNCT = 1,  // punctuation (ASCII or Unicode)
    CHAR_OTHER = 2,
};
static_assert(CHAR_SPACE < CHAR_PUNCT && CHAR_PUNCT < CHAR_OTHER, "flanking compares classes");

// ---- Predicates and steps every pass shares ----

// A resolved opener: its closer is `forward`, and what lies between is the
// span's (passes step over it, emission enters it).
inline bool is_resolved_opener(const InlineMark& mk) {
    return (mk.flags & (MARK_DONE | MARK_OPENS)) == (MARK_DONE | MARK_OPENS);
}
// A resolved closer: its opener is `back`.
inline bool is_resolved_closer(const InlineMark& mk) {
    return (mk.flags & (MARK_DONE | MARK_CLOSES)) == (MARK_DONE | MARK_CLOSES);
}
// A slot carrying values for a mark before it, no mark of its own: the
// walks over marks pass it over (its offsets need not be in order).
inline bool is_filler(const InlineMark& mk) {
    return mk.kind == KIND_FILLER || mk.kind == KIND_SPAN_ATTRS;
}
// Turns a mark into a filler: its bytes become text.
inline void make_filler(InlineMark* mk) {
    mk->kind = KIND_FILLER;
    mk->flags = 0;
}
// Resolves marks `opener` and `closer` as one pair.
inline void pair_marks(InlineMark* m, int32_t opener, int32_t closer) {
    m[opener].forward = closer;
    m[opener].flags |= MARK_OPENS | MARK_DONE;
    m[closer].back = opener;
    m[closer].flags |= MARK_CLOSES | MARK_DONE;
}

// The opener stacks (InlineState::opener_stacks). "*" and "_" openers wait
// on one of six stacks each, by whether their run can also close and by
// its length mod 3, so that a closer finds the openers it may pair with
// (admissible_stacks, inline_emphasis.cpp) without walking past others.
constexpr uint32_t EMPHASIS_MODS = 3;
constexpr uint32_t EMPHASIS_SLOTS = 2 * EMPHASIS_MODS;  // stacks per character
enum : uint32_t {
    STACK_STAR = 0,
    STACK_UNDERSCORE = STACK_STAR + EMPHASIS_SLOTS,
    STACK_TILDE1 = STACK_UNDERSCORE + EMPHASIS_SLOTS,
    STACK_TILDE2,
    STACK_BRACKET,
    STACK_DOLLAR,
};
// Slot of an emphasis opener within its character's stacks.
constexpr uint32_t emphasis_slot(bool dual, uint32_t mod) {
    return (dual ? EMPHASIS_MODS : 0) + mod;
}
// First stack of "*" or "_".
constexpr uint32_t emphasis_group(uint8_t kind) {
    return kind == '*' ? STACK_STAR : STACK_UNDERSCORE;
}
constexpr uint32_t opener_stack(uint8_t kind, bool dual, uint32_t mod) {
    return emphasis_group(kind) + emphasis_slot(dual, mod);
}
static_assert(emphasis_slot(true, EMPHASIS_MODS - 1) == EMPHASIS_SLOTS - 1, "slots fill the group");
static_assert(opener_stack('*', true, EMPHASIS_MODS - 1) < STACK_UNDERSCORE, "groups apart");
static_assert(opener_stack('_', true, EMPHASIS_MODS - 1) < STACK_TILDE1, "groups apart");
static_assert(STACK_DOLLAR < OPENER_STACK_COUNT, "every stack has its top");

// The flags under which bare URLs, "www." and e-mail addresses are links.
constexpr uint32_t BARE_LINK_FLAGS = PARSE_PERMISSIVE_URL_AUTOLINKS |
                                     PARSE_PERMISSIVE_WWW_AUTOLINKS |
                                     PARSE_PERMISSIVE_EMAIL_AUTOLINKS;

constexpr uint32_t MAX_SKIP_RANGES = 16;
// Open brackets whose contents the scan remembers; deeper ones are rare and
// only cost a bare link inside a bracket around a link.
constexpr uint32_t MAX_BRACKET_MEMORY = 32;
enum : uint8_t { BRACKET_IMAGE = 1, BRACKET_HOLDS_LINK = 2 };
constexpr uint32_t MAX_PENDING_COMPONENTS = 16;
// Bytes whose stop bits the scan finds in one go: a few paragraphs' worth,
// kept on the stack.
constexpr uint32_t STOP_WINDOW = 2048;

// A component whose content is scanned; its closer is inserted after the scan.
struct PendingComponent {
    int32_t opener;        // index of the "C" opener
    uint32_t content_end;  // byte offset of the "]"
    uint32_t end;          // byte offset just past the component
};

// Per-block state of the collection scan, shared with the scan hooks.
struct InlineScan {
    ParserContext* ctx;
    const BlockLine* lines;
    uint32_t line_count;
    uint32_t line;                             // index of the line being scanned
    uint32_t block_end;                        // end offset of the block's last line
    uint32_t skip_ranges[MAX_SKIP_RANGES][2];  // [a, b): the scan jumps from a to b
    uint32_t skip_count;
    PendingComponent pending_components[MAX_PENDING_COMPONENTS];
    uint32_t pending_count;
    int backtick_exhausted;    // a closer search already reached the block end
    uint32_t open_brackets;    // "[" and "![" not yet met by a "]"; no bare URL starts inside
    uint32_t bare_links_from;  // end of the latest "(destination title)": no bare link before
    // Per open bracket (the innermost MAX_BRACKET_MEMORY): BRACKET_IMAGE for
    // "![", BRACKET_HOLDS_LINK once a "[...](...)" closed inside it.
    uint8_t bracket_memory[MAX_BRACKET_MEMORY];
    uint32_t bracket_start[MAX_BRACKET_MEMORY];  // byte offset of each open "["
    // Stop bits of document bytes [stops_beg, stops_end): bit k of stops[k / 64]
    // for the byte at stops_beg + k (find_stop_bits).
    uint32_t stops_beg;
    uint32_t stops_end;
    uint64_t stops[STOP_WINDOW / 64];
};

// ---- Mark array and shared helpers (inline_marks.cpp) ----

// Room for one more mark. 0 or -1 (logged).
int grow_marks(ParserContext* ctx);

// Records that the block has a mark of `kind` (InlineState::kinds_seen).
inline void note_kind(InlineState* st, uint8_t kind) {
    st->kinds_seen[(kind >> 6) & 1] |= uint64_t(1) << (kind & 63);
}

// A mark of `kind` over [start, end), on no stack and paired with nothing.
constexpr InlineMark unpaired_mark(uint8_t kind, uint16_t flags, uint32_t start, uint32_t end) {
    return InlineMark{.start = start,
                      .end = end,
                      .back = -1,
                      .forward = -1,
                      .kind = kind,
                      .run_mod3 = 0,
                      .flags = flags};
}

// Appends a mark (back = forward = -1). Returns its index, or -1 after
// logging "realloc() failed.". Inline: the scan appends several marks for
// most mark bytes.
inline int32_t append_mark(ParserContext* ctx, uint8_t kind, uint16_t flags, uint32_t start,
                           uint32_t end) {
    InlineState* st = &ctx->inl;
    if (st->marks.count == st->marks.capacity && grow_marks(ctx) < 0) return -1;
    st->marks.items[st->marks.count] = unpaired_mark(kind, flags, start, end);
    note_kind(st, kind);
    return int32_t(st->marks.count++);
}

// Inserts a mark at `index`, shifting the later marks up and adding one to
// every back/forward index at or beyond `index`. Returns 0 or -1 (logged).
int insert_mark(ParserContext* ctx, uint32_t index, uint8_t kind, uint16_t flags, uint32_t start,
                uint32_t end);

// End of the run of bytes like t[off] that starts at `off`, within [off, end).
inline uint32_t run_end(const char* t, uint32_t off, uint32_t end) {
    uint32_t e = off + 1;
    while (e < end && t[e] == t[off]) e++;
    return e;
}

// Index of the line holding byte offset `off` (the last line whose beg <= off).
uint32_t find_line(const BlockLine* lines, uint32_t count, uint32_t off);

// The code point whose UTF-8 sequence ends just before `off`; a stray byte
// comes back sign-extended so it is neither whitespace nor punctuation.
uint32_t decode_utf8_before(ParserContext* ctx, uint32_t off);

CharClass classify_code_point(uint32_t cp);

// classify_code_point for the ASCII code points, built at compile time.
struct AsciiClasses {
    CharClass c[128];
    constexpr AsciiClasses() : c() {
        for (int k = 0; k < 128; k++) {
            bool space = k == ' ' || k == '\t' || k == '\n' || k == '\f' || k == '\r';
            c[k] = space                                           ? CHAR_SPACE
                   : is_ascii_punct(static_cast<unsigned char>(k)) ? CHAR_PUNCT
                                                                   : CHAR_OTHER;
        }
    }
};
inline constexpr AsciiClasses ASCII_CLASSES;

// Class of the character before `off` on the line starting at `beg`, and
// of the one at `off` on the line ending at `line_end`: the line's edges
// count as whitespace. Inline: every delimiter run asks twice. An ASCII
// byte is its own code point on either side: no UTF-8 sequence ends in one
// (decode_utf8_before) or starts with one beyond itself.
inline CharClass class_before(ParserContext* ctx, uint32_t beg, uint32_t off) {
    if (off <= beg) return CHAR_SPACE;
    unsigned char c = static_cast<unsigned char>(ctx->text[off - 1]);
    if (c < 0x80) return ASCII_CLASSES.c[c];
    return classify_code_point(decode_utf8_before(ctx, off));
}
inline CharClass class_after(ParserContext* ctx, uint32_t off, uint32_t line_end) {
    if (off >= line_end) return CHAR_SPACE;
    unsigned char c = static_cast<unsigned char>(ctx->text[off]);
    if (c < 0x80) return ASCII_CLASSES.c[c];
    uint32_t used;
    return classify_code_point(decode_utf8(ctx->text + off, line_end - off, &used));
}

// The CommonMark flanking test from the classes of the characters on
// either side of a delimiter run: a left-flanking run may open, a
// right-flanking one may close.
inline uint16_t flanking_flags(CharClass left, CharClass right) {
    uint16_t flags = 0;
    if (left != CHAR_SPACE && left >= right) flags |= MARK_CAN_CLOSE;
    if (right != CHAR_SPACE && right >= left) flags |= MARK_CAN_OPEN;
    return flags;
}

// Sets all 16 opener stacks empty.
void empty_opener_stacks(ParserContext* ctx);

// Pops every stack entry with index >= opener; with make_fillers, turns the
// marks strictly between opener and closer into fillers (kind "D", flags 0).
void cancel_marks_between(ParserContext* ctx, int32_t opener, int32_t closer, int make_fillers);

// One pass over marks [first, end) applying the rule of each unresolved
// mark whose kind is in `kinds`; steps over resolved spans (not "C").
void resolve_pass(ParserContext* ctx, const BlockLine* lines, uint32_t line_count, uint32_t first,
                  uint32_t end, KindSet kinds);
// Whether the block's scan appended any mark of these kinds; a pass over
// kinds it did not is a no-op (see InlineState::kinds_seen).
inline bool kinds_present(const ParserContext* ctx, const KindSet& kinds) {
    const uint64_t* seen = ctx->inl.kinds_seen;
    return ((kinds.w[0] & seen[0]) | (kinds.w[1] & seen[1])) != 0;
}
inline void resolve_pass(ParserContext* ctx, const BlockLine* lines, uint32_t line_count,
                         uint32_t first, uint32_t end, const char* kinds) {
    resolve_pass(ctx, lines, line_count, first, end, kind_set(kinds));
}

// The passes given to a link's text (and a span's content) right after it
// is made: "&", then "*_~$"; then empties all opener stacks.
void resolve_link_text(ParserContext* ctx, const BlockLine* lines, uint32_t line_count,
                       uint32_t first, uint32_t end);

// Empties the mark array, collects, and resolves one block. Returns 0 or -1.
int resolve_inlines(ParserContext* ctx, const BlockLine* lines, uint32_t line_count);

// Collection scan of one block, ending with the end sentinel. 0 or -1.
int scan_inline_marks(ParserContext* ctx, const BlockLine* lines, uint32_t line_count);

// Title of a made link: an index into InlineState::titles in the back
// field of the link's second filler, -1 for none.
inline const char* link_title(const ParserContext* ctx, const InlineMark* filler, uint32_t* size) {
    if (filler->back < 0) {
        *size = 0;
        return nullptr;
    }
    const LinkTitle& t = ctx->inl.titles.items[filler->back];
    *size = t.size;
    return t.size ? t.data : nullptr;
}

// ---- Emission (inline_emit.cpp) ----

// The walk over a block's done marks.
struct EmitWalk {
    ParserContext* ctx;
    const BlockLine* lines;
    uint32_t line_count;
    uint32_t line;    // index of the current line
    uint32_t pos;     // byte offset reached
    TextType type;    // TEXT_NORMAL, or the type inside code, math or raw HTML
    bool hard_break;  // a backslash ended the current line
    bool smart;       // text goes through smart punctuation
};

// Reports enter (enter = 1) or leave of SPAN_A / SPAN_IMG with a LinkDetail
// built from the destination (with attr_string_build's `raw` = autolink:
// 1 for "<...>", 2 for a bare link), the title and the attribute text (null
// when none); `reference` is 1 for a link or image made from a reference
// definition. Returns the callback's result or -1.
int emit_link_span(ParserContext* ctx, int enter, SpanType type, const char* dest,
                   uint32_t dest_size, int autolink, const char* title, uint32_t title_size,
                   const char* attrs, uint32_t attrs_size, int reference = 0);
// The attribute record of closer mark `closer`, or null.
const AttrRecord* search_attr_records(ParserContext* ctx, int32_t closer);
// Inline for the common block without attribute blocks: every span's enter
// and leave asks.
inline const AttrRecord* find_attr_record(ParserContext* ctx, int32_t closer) {
    return ctx->inl.attr_records.count ? search_attr_records(ctx, closer) : nullptr;
}
// Frees the owned titles and empties the block's list of titles; inline
// for the common empty list (every block asks).
void free_owned_title_list(ParserContext* ctx);
inline void free_owned_titles(ParserContext* ctx) {
    if (ctx->inl.titles.count) free_owned_title_list(ctx);
}

// Enters (enter) or leaves a span of `type` whose closer is mark `closer`,
// with the closer's attribute block as its detail, if it has one.
[[gnu::always_inline]] inline int emit_simple_span(EmitWalk* w, SpanType type, int32_t closer,
                                                   bool enter) {
    ParserContext* ctx = w->ctx;
    const AttrRecord* rec = find_attr_record(ctx, closer);
    AttrsDetail attrs = {};
    if (rec) attrs = AttrsDetail{ctx->text + rec->beg, rec->end - rec->beg};
    const void* detail = rec ? &attrs : nullptr;
    return enter ? ctx_enter_span(ctx, type, detail) : ctx_leave_span(ctx, type, detail);
}

// Text of `type` holding NUL bytes: each is reported as TEXT_NULLCHAR.
int emit_run_split(ParserContext* ctx, TextType type, const char* p, uint32_t size);
// Reports document bytes [beg, beg + size) as text of the walk's type, no
// smart punctuation. Inside code, math and raw HTML no NUL mark was
// collected (or it became a filler), so NUL bytes are split out here as
// they are in verbatim blocks.
[[gnu::always_inline]] inline int emit_typed_run(EmitWalk* w, uint32_t beg, uint32_t size) {
    ParserContext* ctx = w->ctx;
    const char* p = ctx->text + beg;
    if (w->type == TEXT_NORMAL || !ctx->text_has_nul) return ctx_raw_text(ctx, w->type, p, size);
    return emit_run_split(ctx, w->type, p, size);
}

// Autolink span (inline_autolinks.cpp): enter or leave SPAN_A for the "<",
// ":", "." or "@" opener at index `opener`, with the href prefixed by
// "mailto:" or "http://" as needed. Returns the callback's result or -1.
int emit_autolink_span(ParserContext* ctx, int32_t opener, int enter);

// ---- The constructs, one group per file (rows of INLINE_CONSTRUCTS) ----
// A scan is called at byte offset `off` of line s->line for a byte of its
// row, may append marks, and stores in *next where scanning continues
// (> off); when *next lies beyond the current line the collector moves to
// the line that holds it. A rule is called by its row's pass for an
// unresolved mark i of its rule kinds. An emit is called by the walk for
// done mark i of its kinds, and may move *next (the mark's end, where the
// walk goes on) further. Scans return 0, or -1 after a failed allocation
// (logged); emits 0, a callback's result or -1.

// Runs of NUL bytes, runs of blanks, escapes, entities (inline_text_marks.cpp).
int scan_nul_run(InlineScan* s, uint32_t off, uint32_t* next);
int emit_nul_run(EmitWalk* w, int32_t i, uint32_t* next);
int scan_blank_run(InlineScan* s, uint32_t off, uint32_t* next);
int emit_blank_run(EmitWalk* w, int32_t i, uint32_t* next);
int scan_escape(InlineScan* s, uint32_t off, uint32_t* next);
int emit_escape(EmitWalk* w, int32_t i, uint32_t* next);
int scan_entity(InlineScan* s, uint32_t off, uint32_t* next);
void entity_rule(ParserContext* ctx, int32_t i);
int emit_entity(EmitWalk* w, int32_t i, uint32_t* next);

// Code spans and math spans (inline_code_math.cpp).
// Backtick run: a whole code span, or text.
int scan_backticks(InlineScan* s, uint32_t off, uint32_t* next);
int emit_code_span(EmitWalk* w, int32_t i, uint32_t* next);
int scan_math_run(InlineScan* s, uint32_t off, uint32_t* next);
void math_rule(ParserContext* ctx, int32_t i);
int emit_math_span(EmitWalk* w, int32_t i, uint32_t* next);

// Raw HTML, autolinks and bare links (inline_autolinks.cpp).
// "<": raw HTML (unless PARSE_NO_HTML_SPANS), else a URI or e-mail autolink.
int scan_angle_open(InlineScan* s, uint32_t off, uint32_t* next);
int emit_angle(EmitWalk* w, int32_t i, uint32_t* next);
// ":" that is no component: a bare URL ("http://", "https://", "ftp://").
int scan_permissive_url(InlineScan* s, uint32_t off, uint32_t* next);
// ".": a bare "www." address.
int scan_dot(InlineScan* s, uint32_t off, uint32_t* next);
// "@": a bare e-mail address, made after emphasis by resolve_bare_emails.
int scan_at_sign(InlineScan* s, uint32_t off, uint32_t* next);
// After emphasis: makes the e-mail addresses whose start marks wait, each
// with the local part that no resolved mark cuts short.
void resolve_bare_emails(ParserContext* ctx);
// The bare URL, "www." and e-mail links.
int emit_bare_link(EmitWalk* w, int32_t i, uint32_t* next);

// Components (inline_ext.cpp).
// ":": an inline component (PARSE_COMPONENTS), else scan_permissive_url.
int scan_colon(InlineScan* s, uint32_t off, uint32_t* next);
// After the last line, before the end sentinel: inserts the closers of
// s->pending_components. Returns 0 or -1.
int finish_pending_components(InlineScan* s);
int emit_component_mark(EmitWalk* w, int32_t i, uint32_t* next);

// Brackets (inline_brackets.cpp; pairs and links: inline_links.cpp).
int scan_bracket(InlineScan* s, uint32_t off, uint32_t* next);
int scan_wiki_separator(InlineScan* s, uint32_t off, uint32_t* next);
// Bracket rule of the brackets pass for mark i: push an opener, or pair a "]".
void bracket_rule(ParserContext* ctx, int32_t i);
// Offset after the ")" of an inline link's "(destination title)" whose "("
// is at `k_end` on line `line`, or 0 when there is none.
uint32_t inline_link_end(ParserContext* ctx, const BlockLine* lines, uint32_t line_count,
                         uint32_t line, uint32_t k_end);
// Walks bracket_pairs making links, images, wiki links and bracketed spans;
// calls resolve_link_text for each made text. Returns 0 or -1.
int resolve_bracket_pairs(ParserContext* ctx, const BlockLine* lines, uint32_t line_count);
// After closer k of a link or span took in its tail (destination, title,
// label, attribute block), the bracket openers there pair with nothing:
// they become fillers, so the pair walk passes them over.
void drop_openers_inside(ParserContext* ctx, int32_t k);
// Bracketed span "[text]{attrs}" for the "[" opener of a pair that is no
// link (inline_ext.cpp). Returns whether it was made.
bool try_bracketed_span(ParserContext* ctx, const BlockLine* lines, uint32_t line_count,
                        int32_t opener);
int emit_bracket(EmitWalk* w, int32_t i, uint32_t* next);

// Footnote references (inline_footnotes.cpp).
// "[^label]" naming a defined footnote, for the "[" opener of a pair that
// is no link: the pair becomes one KIND_FOOTNOTE_REF mark over it. Returns
// whether it was made.
bool try_footnote_ref(ParserContext* ctx, int32_t opener);
// Reports the reference of KIND_FOOTNOTE_REF mark i, numbering its
// footnote at the first. Returns the callbacks' result.
int emit_footnote_ref(ParserContext* ctx, int32_t i);

// Emphasis and strikethrough (inline_emphasis.cpp).
int scan_emphasis_run(InlineScan* s, uint32_t off, uint32_t* next);
void emphasis_rule(ParserContext* ctx, int32_t i);
int emit_emphasis_mark(EmitWalk* w, int32_t i, uint32_t* next);
// The same, each span entered preceded by its source range
// (PARSE_SOURCE_POSITIONS).
int emit_emphasis_mark_ranged(EmitWalk* w, int32_t i, uint32_t* next);
int scan_tilde_run(InlineScan* s, uint32_t off, uint32_t* next);
void tilde_rule(ParserContext* ctx, int32_t i);
int emit_strikethrough(EmitWalk* w, int32_t i, uint32_t* next);

// With PARSE_ATTRIBUTES, after all passes: fills attr_records (in mark
// order) from "{...}" after the closers of the constructs that take one
// (inline_ext.cpp). Returns 0 or -1.
int collect_attribute_blocks(ParserContext* ctx, const BlockLine* lines, uint32_t line_count);
