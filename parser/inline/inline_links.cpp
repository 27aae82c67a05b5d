// Square brackets: pairing them, and deciding for each pair whether it is an
// inline, full, collapsed or shortcut reference link or image, a wiki link,
// a bracketed span, or text.
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

#include "parser/inline/inline_internal.h"
#include "parser/link_syntax.h"
#include "parser/refdefs.h"

// Wiki link targets (and the search for their "|") are this many bytes at most.
constexpr uint32_t MAX_WIKI_TARGET = 100;

void bracket_rule(ParserContext* ctx, int32_t i) {
    InlineState* st = &ctx->inl;
    InlineMark* m = st->marks.items;
    int32_t* top = &st->opener_stacks[STACK_BRACKET];
    if (m[i].flags & MARK_CAN_OPEN) {
        if (*top >= 0) m[*top].flags |= MARK_NESTED;
        m[i].forward = *top;
        *top = i;
        return;
    }
    if (m[i].kind != ']' || *top < 0) return;
    int32_t o = *top;
    *top = m[o].forward;
    m[o].forward = i;
    m[i].back = o;
    m[o].back = -1;
    if (st->bracket_pairs_tail >= 0)
        m[st->bracket_pairs_tail].back = o;
    else
        st->bracket_pairs_head = o;
    st->bracket_pairs_tail = o;
}

// ---- Reference lookup ----

// The definition whose label is the text of the brackets [first, end)
// ("[" or "![" at first, "]" just before end). 1 found (*def set), 0 not
// found, -1 allocation failure (logged). A label over several lines is
// joined with one space per line break, leaving container prefixes out.
static int lookup_label(ParserContext* ctx, const BlockLine* lines, uint32_t line_count,
                        uint32_t first, uint32_t end, const RefDef** def) {
    *def = nullptr;
    if (ctx->ref_output_budget == 0 || ctx->ref_def_bucket_count == 0) return 0;
    const char* t = ctx->text;
    uint32_t beg = first + (t[first] == '!' ? 2 : 1);
    uint32_t last = end - 1;
    uint32_t l = find_line(lines, line_count, beg);
    if (last <= lines[l].end) {
        if (last - beg > LABEL_MAX_BYTES) return 0;
        *def = lookup_reference(ctx, t + beg, last - beg);
        return *def ? 1 : 0;
    }
    uint64_t size = lines[l].end - beg;
    uint32_t k = l + 1;
    for (; k < line_count && lines[k].beg < last; k++)
        size += 1 + ((lines[k].end < last ? lines[k].end : last) - lines[k].beg);
    if (size > LABEL_MAX_BYTES) return 0;
    char* buf = static_cast<char*>(ctx_malloc(ctx, size));
    if (!buf) return -1;
    uint32_t n = lines[l].end - beg;
    memcpy(buf, t + beg, n);
    for (k = l + 1; k < line_count && lines[k].beg < last; k++) {
        uint32_t e = lines[k].end < last ? lines[k].end : last;
        buf[n++] = ' ';
        memcpy(buf + n, t + lines[k].beg, e - lines[k].beg);
        n += e - lines[k].beg;
    }
    *def = lookup_reference(ctx, buf, n);
    free(buf);
    return *def ? 1 : 0;
}

// ---- Inline link "(destination title)" ----

struct InlineLink {
    uint32_t dest_beg, dest_end;
    LinePos title_beg, title_end;  // title content; empty when beg.off == end.off
    uint32_t after;                // offset after ")"
};

// Whether the line ends at a real line ending (only blanks follow its range
// before "\n", "\r" or the document end), so the next line continues it.
static bool line_continues(ParserContext* ctx, const BlockLine* lines, uint32_t line_count,
                           uint32_t line) {
    if (line + 1 >= line_count) return false;
    const char* t = ctx->text;
    uint32_t p = lines[line].end;
    while (p < ctx->size && (t[p] == ' ' || t[p] == '\t')) p++;
    return p >= ctx->size || t[p] == '\n' || t[p] == '\r';
}

// Skips blanks and at most one line ending. Returns false when the block
// runs out; *crossed tells whether anything was skipped.
static bool skip_space(ParserContext* ctx, const BlockLine* lines, uint32_t line_count, LinePos* p,
                       bool* crossed) {
    const unsigned char* t = reinterpret_cast<const unsigned char*>(ctx->text);
    uint32_t start = p->off;
    bool newline = false;
    for (;;) {
        while (p->off < lines[p->line].end && is_ascii_blank(t[p->off])) p->off++;
        if (p->off < lines[p->line].end) break;
        if (newline || !line_continues(ctx, lines, line_count, p->line)) {
            if (crossed) *crossed = newline || p->off != start;
            return false;
        }
        newline = true;
        p->line++;
        p->off = lines[p->line].beg;
    }
    if (crossed) *crossed = newline || p->off != start;
    return true;
}

// "(...)" right after the "]" whose end is `k_end` (on line `line`).
static bool parse_inline_link(ParserContext* ctx, const BlockLine* lines, uint32_t line_count,
                              uint32_t line, uint32_t k_end, InlineLink* out) {
    const char* t = ctx->text;
    LinePos p = {line, k_end + 1};
    out->dest_beg = out->dest_end = 0;
    out->title_beg = out->title_end = {0, 0};
    if (!skip_space(ctx, lines, line_count, &p, nullptr)) return false;
    if (t[p.off] != ')') {
        if (!scan_destination(t, p.off, lines[p.line].end, &out->dest_beg, &out->dest_end, &p.off))
            return false;
        LinePos after_dest = p;
        bool crossed = false;
        if (!skip_space(ctx, lines, line_count, &p, &crossed)) return false;
        if (crossed && !scan_title({t, lines, line_count}, p, &out->title_beg, &out->title_end, &p))
            p = after_dest;
        if (!skip_space(ctx, lines, line_count, &p, nullptr)) return false;
        if (t[p.off] != ')') return false;
    }
    out->after = p.off + 1;
    return true;
}

uint32_t inline_link_end(ParserContext* ctx, const BlockLine* lines, uint32_t line_count,
                         uint32_t line, uint32_t k_end) {
    InlineLink link;
    return parse_inline_link(ctx, lines, line_count, line, k_end, &link) ? link.after : 0;
}

// Whether a span resolved during collection (code span, raw HTML, autolink,
// component) opens among the marks after `k` before `after` and closes at
// or beyond it, so that the ")" lies inside it.
static bool cut_by_resolved_span(ParserContext* ctx, int32_t k, uint32_t after) {
    const InlineMark* m = ctx->inl.marks.items;
    for (uint32_t j = uint32_t(k) + 1; j < ctx->inl.marks.count; j++) {
        if (is_filler(m[j])) continue;
        if (m[j].start >= after) break;
        // The closer of a span around the link (a component) would be crossed.
        if (is_resolved_closer(m[j]) && m[j].back < k) return true;
        if (is_resolved_opener(m[j])) {
            uint32_t c = uint32_t(m[j].forward);
            if (m[c].start >= after) return true;
            j = c;
        }
    }
    return false;
}

// ---- The pair walk ----

struct Extent {
    uint32_t beg, end;
};

struct Walk {
    ParserContext* ctx;
    const BlockLine* lines;
    uint32_t line_count;
    Extent last_link;
    Extent last_image;
    uint32_t last_span_end;  // end of the latest bracketed span's attribute block
};

void drop_openers_inside(ParserContext* ctx, int32_t k) {
    InlineMark* m = ctx->inl.marks.items;
    uint32_t end = m[k].end;
    for (uint32_t j = uint32_t(k) + 1; j < ctx->inl.marks.count; j++) {
        if (is_filler(m[j])) continue;
        if (m[j].start >= end) break;
        if ((m[j].kind == '[' || m[j].kind == '!') && !(m[j].flags & MARK_DONE)) {
            make_filler(&m[j]);
        }
    }
}

// Inline components resolve their content during collection, before this
// walk, and a bracketed span resolves its own text when it is made: so a
// "[" pair around either may hold links that the walk did not make. Called
// once pair o is known to become a link (or wiki link) with text up to mark
// k. Holding a link or wiki link: the pair is refused, and that link counts
// as the latest one, so the pairs around it are refused as around any link
// (the inner link wins). An image may hold links.
static bool holds_inner_link(Walk* w, int32_t o, int32_t k) {
    InlineMark* m = w->ctx->inl.marks.items;
    // Spans made by this walk inside the pair end after its opener.
    if (m[o].kind != '[' ||
        (!kinds_present(w->ctx, KINDS_COMPONENT) && w->last_span_end <= m[o].start))
        return false;
    for (int32_t j = o + 1; j < k; j++) {
        if (is_resolved_opener(m[j]) && m[j].kind == '[' && m[j + 1].kind != KIND_SPAN_ATTRS) {
            w->last_link = {m[j].start, m[m[j].forward].end};
            return true;
        }
    }
    return false;
}

// No bare URL, "www." address or e-mail address is linked inside the text
// of a link, an image or a wiki link (marks o to k): the outer link wins.
// Only e-mail addresses get there, as no bare URL starts inside an open
// bracket.
static void drop_bare_links_inside(ParserContext* ctx, int32_t o, int32_t k) {
    if (!kinds_present(ctx, KINDS_BARE_LINKS)) return;
    InlineMark* m = ctx->inl.marks.items;
    for (int32_t j = o + 1; j < k; j++) {
        if (!is_resolved_opener(m[j]) || !kind_in(KINDS_BARE_LINKS, m[j].kind)) continue;
        int32_t c = m[j].forward;
        make_filler(&m[c]);
        make_filler(&m[j]);
        j = c;
    }
}

// Keeps a made link's title for its second filler (link_title). An owned
// title is freed here when it cannot be kept. Returns 0 or -1.
static int set_link_title(ParserContext* ctx, InlineMark* filler, const char* title, uint32_t size,
                          bool owned) {
    filler->back = -1;
    if (size == 0 && !owned) return 0;
    InlineState* st = &ctx->inl;
    if (ctx_array_reserve(ctx, &st->titles) < 0) {
        if (owned) free(const_cast<char*>(title));
        return -1;
    }
    filler->back = int32_t(st->titles.count);
    st->titles.items[st->titles.count++] = LinkTitle{title, size, owned};
    return 0;
}

// Returns 0 or -1 (a title that could not be kept).
static int make_link(Walk* w, int32_t o, uint32_t dest_beg, uint32_t dest_end, const char* title,
                     uint32_t title_size, bool owned) {
    InlineState* st = &w->ctx->inl;
    InlineMark* m = st->marks.items;
    if (set_link_title(w->ctx, &m[o + 2], title, title_size, owned) < 0) return -1;
    int32_t k = m[o].forward;
    pair_marks(m, o, k);
    drop_openers_inside(w->ctx, k);
    m[o + 1].start = dest_beg;
    m[o + 1].end = dest_end;
    drop_bare_links_inside(w->ctx, o, k);
    resolve_link_text(w->ctx, w->lines, w->line_count, uint32_t(o) + 1, uint32_t(k));
    Extent* ext = m[o].kind == '!' ? &w->last_image : &w->last_link;
    *ext = {m[o].start, m[k].end};
    return 0;
}

// ---- The steps that decide a pair ----

// The pair being decided. `next` is the pair the walk visits after it; a
// step that takes in the following pair (a reference label, the outer
// brackets of a wiki link) moves it past that pair.
struct BracketPair {
    int32_t opener;  // "[" or "!" mark
    int32_t closer;  // its "]" mark
    int32_t next;    // next pair on bracket_pairs, or -1
    uint32_t beg;    // opener's start
    uint32_t end;    // closer's end, before a made link widens it
    bool bracket;    // the opener is "[" (not "![")
};

enum PairResult : uint8_t {
    PAIR_NO_MATCH,   // not this form: the next step is tried
    PAIR_MATCHED,    // made (link, image, wiki link or span)
    PAIR_TEXT,       // stays text: no later step is tried
    PAIR_SPAN_ONLY,  // it holds or follows a made link: only a bracketed span may be made
    PAIR_FAILED,     // allocation failure (logged)
};

// The links the walk already made decide the pair first. An opener inside
// a made link's tail was dropped; a "]" inside a span's attribute block
// closes nothing; links around or across a link stay text, while an image
// may hold one.
static PairResult try_after_made_link(Walk* w, BracketPair* p) {
    const InlineMark* m = w->ctx->inl.marks.items;
    if (m[p->opener].kind == KIND_FILLER || m[p->closer].start < w->last_span_end) return PAIR_TEXT;
    if ((p->beg < w->last_link.beg && p->end < w->last_link.end) ||
        (p->beg < w->last_image.beg && p->end < w->last_image.end))
        return PAIR_TEXT;
    if (p->bracket && p->beg < w->last_link.end) return PAIR_SPAN_ONLY;
    return PAIR_NO_MATCH;
}

// Wiki link "[[target]]" or "[[target|label]]": this pair is the inner one,
// the next pair the outer.
static PairResult try_wiki_link(Walk* w, BracketPair* p) {
    ParserContext* ctx = w->ctx;
    InlineMark* m = ctx->inl.marks.items;
    int32_t o = p->opener, k = p->closer, n = p->next;
    if (!(ctx->callbacks.flags & PARSE_WIKILINKS) || n < 0) return PAIR_NO_MATCH;
    int32_t nk = m[n].forward;
    if (m[o].kind != '[' || m[o].end - m[o].start != 1 || m[n].kind != '[' ||
        m[n].end - m[n].start != 1 || m[n].start + 1 != m[o].start ||
        m[nk].end - m[nk].start != 1 || m[nk].start != m[k].start + 1)
        return PAIR_NO_MATCH;
    int32_t sep = -1;
    uint32_t limit = m[o].end + MAX_WIKI_TARGET;
    for (int32_t j = o + 1; j < k; j++) {
        if (is_filler(m[j])) continue;
        if (m[j].start > limit) break;
        if (is_resolved_opener(m[j])) {
            j = m[j].forward;
            continue;
        }
        if (m[j].kind == '|') {
            sep = j;
            break;
        }
    }
    uint32_t target_end = sep >= 0 ? m[sep].start : m[k].start;
    uint32_t len = target_end - m[o].end;
    if (len < 1 || len > MAX_WIKI_TARGET) return PAIR_NO_MATCH;
    const char* t = ctx->text + m[o].end;
    if (memchr(t, '\n', len) || memchr(t, '\r', len)) return PAIR_NO_MATCH;
    if (holds_inner_link(w, o, k)) return PAIR_SPAN_ONLY;
    drop_bare_links_inside(ctx, o, k);
    bool label = sep >= 0 && m[sep].end < m[k].start;
    if (label) {
        cancel_marks_between(ctx, o, sep, 1);
        m[sep].flags |= MARK_DONE;
        m[o].end = m[sep].start;
    } else if (sep >= 0) {
        cancel_marks_between(ctx, o, k, 1);
        m[k].start = m[sep].start;
    }
    m[o].start = m[n].start;
    m[k].end = m[nk].end;
    pair_marks(m, o, k);
    w->last_link = {m[o].start, m[k].end};
    p->next = m[n].back;
    if (label) resolve_link_text(ctx, w->lines, w->line_count, uint32_t(sep) + 1, uint32_t(k));
    return PAIR_MATCHED;
}

// Makes pair p a link or image to `def`, covering the text up to `end`.
[[gnu::always_inline]] static inline PairResult make_reference_link(Walk* w, BracketPair* p,
                                                                    const RefDef* def,
                                                                    uint32_t end) {
    if (holds_inner_link(w, p->opener, p->closer)) return PAIR_SPAN_ONLY;
    w->ctx->inl.marks.items[p->closer].end = end;
    if (make_link(w, p->opener, def->dest_beg, def->dest_end, def->title, def->title_size, false) <
        0)
        return PAIR_FAILED;
    w->ctx->inl.marks.items[p->opener].flags |= MARK_REFERENCE;
    return PAIR_MATCHED;
}

// Footnote reference "[^label]" (or "![^label]", a "!" and the reference)
// naming a defined footnote.
[[gnu::always_inline]] static inline PairResult try_footnote(Walk* w, BracketPair* p) {
    if (!(w->ctx->callbacks.flags & PARSE_FOOTNOTES)) return PAIR_NO_MATCH;
    return try_footnote_ref(w->ctx, p->opener) ? PAIR_MATCHED : PAIR_NO_MATCH;
}

// Full "[text][label]" or collapsed "[label][]" reference: the next pair
// starts right at the "]". Its label decides: undefined, the pair stays
// text, with no fall-back to the inline or shortcut form.
static PairResult try_reference(Walk* w, BracketPair* p) {
    ParserContext* ctx = w->ctx;
    InlineMark* m = ctx->inl.marks.items;
    int32_t n = p->next;
    if (n < 0 || m[n].start != p->end || m[n].kind != '[') return PAIR_NO_MATCH;
    int32_t nk = m[n].forward;
    const RefDef* def = nullptr;
    int rc;
    if (m[n].end < m[nk].start) {
        if (m[n].flags & MARK_NESTED) return PAIR_TEXT;
        rc = lookup_label(ctx, w->lines, w->line_count, m[n].start, m[nk].end, &def);
    } else {
        if (m[p->opener].flags & MARK_NESTED) return PAIR_TEXT;
        rc = lookup_label(ctx, w->lines, w->line_count, p->beg, p->end, &def);
    }
    if (rc < 0) return PAIR_FAILED;
    // "[^label][]" and "[^label][x]" with no such link: a footnote
    // reference, then text.
    if (!rc)
        return (ctx->callbacks.flags & PARSE_FOOTNOTES) && try_footnote_ref(ctx, p->opener)
                   ? PAIR_MATCHED
                   : PAIR_TEXT;
    PairResult r = make_reference_link(w, p, def, m[nk].end);
    if (r == PAIR_MATCHED) p->next = m[n].back;
    return r;
}

// Inline link: "(destination title)" right after the "]".
static PairResult try_inline_link(Walk* w, BracketPair* p) {
    ParserContext* ctx = w->ctx;
    InlineMark* m = ctx->inl.marks.items;
    uint32_t line = find_line(w->lines, w->line_count, m[p->closer].start);
    if (p->end >= w->lines[line].end || ctx->text[p->end] != '(') return PAIR_NO_MATCH;
    InlineLink link;
    if (!parse_inline_link(ctx, w->lines, w->line_count, line, p->end, &link) ||
        cut_by_resolved_span(ctx, p->closer, link.after))
        return PAIR_NO_MATCH;
    if (holds_inner_link(w, p->opener, p->closer)) return PAIR_SPAN_ONLY;
    const char* title = nullptr;
    uint32_t title_size = 0;
    bool owned = false;
    if (link.title_beg.line != link.title_end.line) {
        char* copy;
        if (copy_line_range(ctx, {ctx->text, w->lines, w->line_count}, link.title_beg,
                            link.title_end, '\n', &copy, &title_size) < 0)
            return PAIR_FAILED;
        title = copy;
        owned = true;
    } else if (link.title_end.off > link.title_beg.off) {
        title = ctx->text + link.title_beg.off;
        title_size = link.title_end.off - link.title_beg.off;
    }
    m[p->closer].end = link.after;
    if (make_link(w, p->opener, link.dest_beg, link.dest_end, title, title_size, owned) < 0)
        return PAIR_FAILED;
    return PAIR_MATCHED;
}

// Shortcut reference "[label]": the pair's own text is the label.
static PairResult try_shortcut(Walk* w, BracketPair* p) {
    ParserContext* ctx = w->ctx;
    if (ctx->inl.marks.items[p->opener].flags & MARK_NESTED) return PAIR_NO_MATCH;
    const RefDef* def = nullptr;
    int rc = lookup_label(ctx, w->lines, w->line_count, p->beg, p->end, &def);
    if (rc < 0) return PAIR_FAILED;
    if (!rc) return PAIR_NO_MATCH;
    return make_reference_link(w, p, def, p->end);
}

// Bracketed span "[text]{attributes}". Inline: the walk reaches it from two
// places, and a call would keep the pair record in memory.
[[gnu::always_inline]] static inline PairResult try_span(Walk* w, BracketPair* p) {
    ParserContext* ctx = w->ctx;
    if (!(ctx->callbacks.flags & PARSE_ATTRIBUTES) || !p->bracket ||
        !try_bracketed_span(ctx, w->lines, w->line_count, p->opener))
        return PAIR_NO_MATCH;
    w->last_span_end = ctx->inl.marks.items[p->closer].end;
    return PAIR_MATCHED;
}

using PairStep = PairResult (*)(Walk*, BracketPair*);

// The forms a pair may take, tried in this order until one gives a result
// other than PAIR_NO_MATCH; a pair that none takes stays text. A new form
// of bracket is one more step here. try_span comes last: PAIR_SPAN_ONLY
// jumps to it.
constexpr PairStep PAIR_STEPS[] = {
    try_after_made_link, try_wiki_link, try_reference, try_inline_link,
    try_shortcut,        try_footnote,  try_span,
};
static_assert(PAIR_STEPS[std::size(PAIR_STEPS) - 1] == try_span);

// Runs the steps as one inlined chain (a fold, not calls through the table).
template <size_t... I>
static PairResult run_pair_steps(Walk* w, BracketPair* p, std::index_sequence<I...>) {
    PairResult r = PAIR_NO_MATCH;
    (void)(((r = PAIR_STEPS[I](w, p)) == PAIR_NO_MATCH) && ...);
    return r;
}

static PairResult resolve_pair(Walk* w, BracketPair* p) {
    PairResult r = run_pair_steps(w, p, std::make_index_sequence<std::size(PAIR_STEPS)>());
    if (r == PAIR_SPAN_ONLY) r = try_span(w, p);
    return r;
}

// Out of line, so that a block without pairs does not pay for the walk's
// registers.
[[gnu::noinline]] static int walk_bracket_pairs(ParserContext* ctx, const BlockLine* lines,
                                                uint32_t line_count) {
    Walk w = {ctx, lines, line_count, {0, 0}, {0, 0}, 0};
    int32_t o = ctx->inl.bracket_pairs_head;
    while (o >= 0) {
        const InlineMark* m = ctx->inl.marks.items;
        int32_t k = m[o].forward;
        BracketPair p = {o, k, m[o].back, m[o].start, m[k].end, m[o].kind == '['};
        if (resolve_pair(&w, &p) == PAIR_FAILED) return -1;
        o = p.next;
    }
    return 0;
}

int resolve_bracket_pairs(ParserContext* ctx, const BlockLine* lines, uint32_t line_count) {
    if (ctx->inl.bracket_pairs_head < 0) return 0;  // most blocks pair no brackets
    return walk_bracket_pairs(ctx, lines, line_count);
}
