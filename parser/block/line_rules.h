// The rules of line analysis as one table: for each rule its name, the
// bytes it starts at, whether it may interrupt paragraph text, and its
// step. analyse_line (lines.cpp) runs them as a fold over the table;
// PLAIN_START, the bytes no rule starts at, is derived from it, and
// static_asserts tie each fast path that files a line without the fold to
// the rows it stands in for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "parser/block/blocks.h"
#include "parser/block/containers.h"
#include "parser/block/extensions.h"
#include "parser/block/footnotes.h"
#include "parser/block/html_blocks.h"
#include "parser/block/line_parts.h"
#include "parser/block/lines.h"
#include "parser/block/table_delim.h"
#include "parser/chars.h"
#include "parser/footnotes.h"
#include "parser/table_row.h"

namespace {

// Fewest marks of a thematic break.
constexpr uint32_t MIN_BREAK_MARKS = 3;
// Setext underlines: "=" makes level 1, "-" level 2.
constexpr uint32_t SETEXT_EQUALS_LEVEL = 1;
constexpr uint32_t SETEXT_DASH_LEVEL = 2;
// A task box may follow its list mark's whitespace after up to three more
// spaces or tabs.
constexpr uint32_t MAX_TASK_BOX_INDENT = 3;

// After the containers the line continues are matched, the rules run in
// table order on what is left of the line. Each rule either decides the
// line (RULE_DONE), lets the next rule try (RULE_NEXT), or consumes a
// container mark, after which the rules run again on the rest
// (RULE_AGAIN). They are inline: they run for every line that is not plain
// paragraph text.

enum RuleResult : int8_t { RULE_FAILED = -1, RULE_NEXT = 0, RULE_DONE = 1, RULE_AGAIN = 2 };

// A step of an extension recogniser (1 consumed the line, 0 not, -1
// failed) as a rule result; a consumed line is blank.
inline RuleResult from_ext_step(int r, LineKind* kind) {
    if (r == 0) return RULE_NEXT;
    if (r < 0) return RULE_FAILED;
    *kind = LK_BLANK;
    return RULE_DONE;
}

// What the rules know and decide about the line.
struct LineState {
    LineKind kind;          // decided kind
    uint32_t data;          // decided LineInfo data
    uint8_t new_block;      // decided: end the current block first
    bool opened_mark;       // a container mark was consumed on this line
    bool prev_loosening;    // the line before was a blank that may loosen its list
    bool first_pass;        // no container mark consumed yet by the rules
    bool ended_empty_item;  // rule_empty_item_end closed an empty item on this line
    const LineInfo* pivot;  // the block the line may continue (may change between passes)
    bool all;               // the line continues every open container
    bool blank;             // nothing but the line end is left
    char ch;                // the first byte left, '\n' when blank
};

// The steps, defined below the table.
[[gnu::always_inline]] inline RuleResult rule_plain_text(ParserContext*, LineCursor*, LineScan*,
                                                         LineState*);
[[gnu::always_inline]] inline RuleResult rule_fenced_code_body(ParserContext*, LineCursor*,
                                                               LineScan*, LineState*);
[[gnu::always_inline]] inline RuleResult rule_frontmatter_body(ParserContext*, LineCursor*,
                                                               LineScan*, LineState*);
[[gnu::always_inline]] inline RuleResult rule_html_body(ParserContext*, LineCursor*, LineScan*,
                                                        LineState*);
[[gnu::always_inline]] inline RuleResult rule_component_lines(ParserContext*, LineCursor*,
                                                              LineScan*, LineState*);
[[gnu::always_inline]] inline RuleResult rule_blank(ParserContext*, LineCursor*, LineScan*,
                                                    LineState*);
[[gnu::always_inline]] inline RuleResult rule_empty_item_end(ParserContext*, LineCursor*, LineScan*,
                                                             LineState*);
[[gnu::always_inline]] inline RuleResult rule_alert_marker(ParserContext*, LineCursor*, LineScan*,
                                                           LineState*);
[[gnu::always_inline]] inline RuleResult rule_setext_underline(ParserContext*, LineCursor*,
                                                               LineScan*, LineState*);
[[gnu::always_inline]] inline RuleResult rule_frontmatter_opener(ParserContext*, LineCursor*,
                                                                 LineScan*, LineState*);
[[gnu::always_inline]] inline RuleResult rule_thematic_break(ParserContext*, LineCursor*, LineScan*,
                                                             LineState*);
[[gnu::always_inline]] inline RuleResult rule_sibling_item(ParserContext*, LineCursor*, LineScan*,
                                                           LineState*);
[[gnu::always_inline]] inline RuleResult rule_indented_code(ParserContext*, LineCursor*, LineScan*,
                                                            LineState*);
[[gnu::always_inline]] inline RuleResult rule_component_opener(ParserContext*, LineCursor*,
                                                               LineScan*, LineState*);
[[gnu::always_inline]] inline RuleResult rule_container_mark(ParserContext*, LineCursor*, LineScan*,
                                                             LineState*);
[[gnu::always_inline]] inline RuleResult rule_footnote_def(ParserContext*, LineCursor*, LineScan*,
                                                           LineState*);
[[gnu::always_inline]] inline RuleResult rule_table_row(ParserContext*, LineCursor*, LineScan*,
                                                        LineState*);
[[gnu::always_inline]] inline RuleResult rule_atx_heading(ParserContext*, LineCursor*, LineScan*,
                                                          LineState*);
[[gnu::always_inline]] inline RuleResult rule_fence_opener(ParserContext*, LineCursor*, LineScan*,
                                                           LineState*);
[[gnu::always_inline]] inline RuleResult rule_html_start(ParserContext*, LineCursor*, LineScan*,
                                                         LineState*);
[[gnu::always_inline]] inline RuleResult rule_table_delimiter(ParserContext*, LineCursor*,
                                                              LineScan*, LineState*);
[[gnu::always_inline]] inline RuleResult rule_paragraph_text(ParserContext*, LineCursor*, LineScan*,
                                                             LineState*);

using RuleStep = RuleResult (*)(ParserContext*, LineCursor*, LineScan*, LineState*);

struct BlockRule {
    const char* name;
    // Bytes the rule looks for at the start of the line's content, on any
    // pass; "" when an open block, the container state or the indentation
    // decides instead of a byte.
    const char* starts;
    // Bytes it looks for only after a container mark opened on this line.
    const char* starts_after_mark;
    // false: it never decides a line that may continue paragraph text, and
    // the fold does not try it there; true: it may, where its step says.
    bool interrupts_paragraph;
    RuleStep step;
    // The PARSE_ flag the rule needs, 0 for none: while it is off the rule
    // never decides a line, and its start bytes stay plain for the fast
    // paths (plain_start).
    uint32_t flag = 0;
    // The byte that must follow a start byte for the rule to look at the
    // line, 0 for none: "[" followed by anything else stays plain.
    char then = 0;
};

// The rules in the order they are tried: where a new rule goes decides
// what it wins and loses against.
inline constexpr BlockRule BLOCK_RULES[] = {
    {"plain text", "", "", true, rule_plain_text},
    {"fenced code body", "", "", false, rule_fenced_code_body},
    {"front matter body", "", "", false, rule_frontmatter_body},
    {"HTML body", "", "", false, rule_html_body},
    {"component closer or template", ":#", "", true, rule_component_lines},
    {"blank line", "\n", "", true, rule_blank},
    {"end of an empty item", "", "", true, rule_empty_item_end},
    {"alert marker", "", "[", true, rule_alert_marker},
    {"setext underline", "=-", "", true, rule_setext_underline},
    {"front matter opener", "-", "", true, rule_frontmatter_opener},
    {"thematic break", "-_*", "", true, rule_thematic_break},
    {"sibling item", "-+*0123456789", "", true, rule_sibling_item},
    {"indented code", "", "", false, rule_indented_code},
    {"component opener", ":", "", false, rule_component_opener},
    {"container mark", ">-+*0123456789", "", true, rule_container_mark},
    {"footnote definition", "[", "", true, rule_footnote_def, PARSE_FOOTNOTES, '^'},
    {"ATX heading", "#", "", true, rule_atx_heading},
    {"fence opener", "`~", "", true, rule_fence_opener},
    {"HTML start", "<", "", true, rule_html_start},
    {"table row", "", "", false, rule_table_row},
    {"table delimiter row", "-:|", "", true, rule_table_delimiter},
    {"paragraph text", "", "[", true, rule_paragraph_text},
};

// One try of rule I: whether it decided (*r is then its result).
template <size_t I>
[[gnu::always_inline]] inline bool try_rule(ParserContext* ctx, LineCursor* cur, LineScan* s,
                                            LineState* st, RuleResult* r) {
    constexpr BlockRule rule = BLOCK_RULES[I];
    if constexpr (!rule.interrupts_paragraph)
        if (st->pivot->kind == LK_TEXT) return false;
    constexpr RuleStep step = rule.step;
    *r = step(ctx, cur, s, st);
    return *r != RULE_NEXT;
}

template <size_t... I>
[[gnu::always_inline]] inline RuleResult fold_rules(ParserContext* ctx, LineCursor* cur,
                                                    LineScan* s, LineState* st,
                                                    std::index_sequence<I...>) {
    RuleResult r = RULE_NEXT;
    (void)(try_rule<I>(ctx, cur, s, st, &r) || ...);
    return r;
}

// One pass of the rules over what is left of the line.
[[gnu::always_inline]] inline RuleResult run_rules(ParserContext* ctx, LineCursor* cur, LineScan* s,
                                                   LineState* st) {
    return fold_rules(ctx, cur, s, st,
                      std::make_index_sequence<sizeof BLOCK_RULES / sizeof BLOCK_RULES[0]>{});
}

// With after_mark false, the bytes no rule looks for at the start of a
// line's content on the first pass; with after_mark true, those that
// rules look for only after a container mark opened on the line. Rules
// that need a flag count only with `flagged`.
constexpr PlainStartTable derive_start_table(bool after_mark, bool flagged = true) {
    PlainStartTable t = {};
    for (int b = 0; b < 256; b++) t.plain[b] = !after_mark && ((b > ' ' && b < 0x7F) || b >= 0x80);
    for (const BlockRule& rule : BLOCK_RULES)
        if (flagged || rule.flag == 0)
            for (const char* p = after_mark ? rule.starts_after_mark : rule.starts; *p; p++)
                t.plain[static_cast<unsigned char>(*p)] = after_mark;
    return t;
}

// The one start byte whose rule also needs the byte after it, and that
// byte ("[" and "^": a footnote definition); none when `byte` is 0.
struct FollowedStart {
    unsigned char byte;
    char next;
};
constexpr FollowedStart followed_start() {
    FollowedStart f = {0, 0};
    for (const BlockRule& rule : BLOCK_RULES)
        if (rule.then) f = {static_cast<unsigned char>(rule.starts[0]), rule.then};
    return f;
}
inline constexpr FollowedStart FOLLOWED_START = followed_start();

// What starts_plain_at relies on: one such rule, one start byte, which
// no other rule starts at.
constexpr bool followed_start_alone() {
    uint32_t rules = 0, others = 0;
    for (const BlockRule& rule : BLOCK_RULES) {
        if (rule.then) rules += rule.starts[0] && !rule.starts[1] ? 1 : 2;
        for (const char* p = rule.starts; *p; p++)
            if (!rule.then && static_cast<unsigned char>(*p) == FOLLOWED_START.byte) others++;
    }
    return rules <= 1 && others == 0;
}
static_assert(followed_start_alone(), "starts_plain_at handles one rule starting at one byte");

// The flags some rule needs.
constexpr uint32_t rule_flags() {
    uint32_t f = 0;
    for (const BlockRule& rule : BLOCK_RULES) f |= rule.flag;
    return f;
}

}  // namespace

// Bytes that no block rule looks for at the start of a line's content on
// the first pass: the fast paths file a line starting with one as
// paragraph text without running the rules.
inline constexpr PlainStartTable PLAIN_START = derive_start_table(false);
// The same while every flag a rule needs is off.
inline constexpr PlainStartTable PLAIN_START_UNFLAGGED = derive_start_table(false, false);
// Bytes looked for only right after a container mark opened on the line.
inline constexpr PlainStartTable AFTER_MARK_START = derive_start_table(true);
static_assert(derive_start_table(true, false) == AFTER_MARK_START,
              "a flagged rule looking after a mark needs AFTER_MARK_START per flag");

// PLAIN_START for the parse's flags: a "[" is plain text unless footnote
// definitions may start there.
inline const PlainStartTable& plain_start(const ParserContext* ctx) {
    return (ctx->callbacks.flags & rule_flags()) ? PLAIN_START : PLAIN_START_UNFLAGGED;
}

// Whether content starting at t[off] (off < end) is paragraph text by
// table `p`, whatever the rules say: a plain byte, or the followed start
// byte without the byte its rule needs after it ("[" but not "[^").
[[gnu::always_inline]] inline bool starts_plain_at(const PlainStartTable& p, const char* t,
                                                   uint32_t off, uint32_t end) {
    const unsigned char c = static_cast<unsigned char>(t[off]);
    if (p.plain[c]) return true;
    if (__builtin_expect(!FOLLOWED_START.byte || c != FOLLOWED_START.byte, 1)) return false;
    return !(off + 1 < end && t[off + 1] == FOLLOWED_START.next);
}

constexpr bool starts_plain(unsigned char b) {
    return PLAIN_START.plain[b];
}
// What the fast paths rely on: letters and the bytes of non-ASCII UTF-8
// sequences start paragraph text; whitespace, the line end and a backtick
// (code, which line_runs.cpp checks by itself) do not.
static_assert(starts_plain('a') && starts_plain('Z') && starts_plain(0x80) && starts_plain(0xFF),
              "a rule starting at a letter or a UTF-8 byte needs the fast paths changed");
static_assert(!starts_plain(' ') && !starts_plain('\t') && !starts_plain('\n') &&
                  !starts_plain('`'),
              "whitespace, the line end and backticks take the rules");

namespace {

// Rows of the table as bits of a mask, for the checks that tie each fast
// path to the rules it stands in for: a row added where a fast path would
// pass it by fails one of them.
using RuleSet = uint64_t;
constexpr size_t RULE_COUNT = sizeof BLOCK_RULES / sizeof BLOCK_RULES[0];
static_assert(RULE_COUNT <= 64, "RuleSet holds a bit per rule");

// Rows are named here by their `name`: comparing the steps' addresses is
// not a constant expression for every compiler and sanitizer.
constexpr bool same_name(const char* a, const char* b) {
    while (*a && *a == *b) a++, b++;
    return *a == *b;
}

// Called for a name no row has; not constexpr, so the check naming it does
// not compile.
inline void no_rule_named() {}

constexpr size_t rule_index(const char* name) {
    for (size_t i = 0; i < RULE_COUNT; i++)
        if (same_name(BLOCK_RULES[i].name, name)) return i;
    no_rule_named();
    return RULE_COUNT;
}

constexpr RuleSet rule_bit(const char* name) {
    return RuleSet(1) << rule_index(name);
}

constexpr const char* rule_starts(const char* name) {
    return BLOCK_RULES[rule_index(name)].starts;
}

// The rules before the one named `before` (all of them when it is null)
// that look for one of `bytes` on the first pass.
constexpr RuleSet rules_starting_at(const char* bytes, const char* before = nullptr) {
    const size_t end = before ? rule_index(before) : RULE_COUNT;
    RuleSet set = 0;
    for (size_t i = 0; i < end; i++)
        for (const char* p = BLOCK_RULES[i].starts; *p; p++)
            for (const char* b = bytes; *b; b++)
                if (*p == *b) set |= RuleSet(1) << i;
    return set;
}

// The rules that no byte announces: an open block, the container state or
// the indentation decides them.
constexpr RuleSet rules_without_start_bytes() {
    RuleSet set = 0;
    for (size_t i = 0; i < RULE_COUNT; i++)
        if (!*BLOCK_RULES[i].starts && !*BLOCK_RULES[i].starts_after_mark) set |= RuleSet(1) << i;
    return set;
}

// The fast paths (plain_text_line, sibling_item_text and the runs of
// line_runs.cpp) file a line by its first byte once they have ruled out,
// by the pivot, the open components, a waiting empty item and the
// indentation, each of these.
static_assert(rules_without_start_bytes() ==
                  (rule_bit("plain text") | rule_bit("fenced code body") |
                   rule_bit("front matter body") | rule_bit("HTML body") |
                   rule_bit("end of an empty item") | rule_bit("indented code") |
                   rule_bit("table row")),
              "a rule that no byte announces must be ruled out by every fast path");

// Thematic break at `off`; on failure *fail receives where the scan stopped.
inline bool is_thematic_break(const char* t, uint32_t off, uint32_t end, uint32_t* fail) {
    char ch = t[off];
    uint32_t n = 0, p = off;
    for (; p < end; p++) {
        if (t[p] == ch)
            n++;
        else if (t[p] != ' ' && t[p] != '\t')
            break;
    }
    if (p == end && n >= MIN_BREAK_MARKS) return true;
    *fail = p;
    return false;
}

inline bool is_setext_underline(const char* t, uint32_t off, uint32_t end) {
    char ch = t[off];
    if (ch != '=' && ch != '-') return false;
    uint32_t p = off;
    while (p < end && t[p] == ch) p++;
    return only_bytes_until(t, p, end, " \t");
}

// Whether the line is paragraph text whatever the rules of analyse_line's
// loop say, so that they need not run: content starting with a PLAIN_START
// byte below the code indent, no open block that claims lines by itself
// (the pivot is blank or paragraph text), no component (its closers,
// templates and props look at every line) and no empty item waiting for
// its content.
inline bool plain_text_line(const ParserContext* ctx, const LineInfo* pivot, const LineScan* s) {
    return (pivot->kind == LK_TEXT || pivot->kind == LK_BLANK) && s->off < s->line_end &&
           s->indent < ctx->code_indent_offset &&
           starts_plain_at(plain_start(ctx), ctx->text, s->off, s->line_end) &&
           ctx->open_components == 0 && !ctx->item_blank_start;
}

// The bytes the container-mark row starts at: match_container_mark
// recognises nothing else, so for any other byte the call (and its record
// set-up) can be skipped.
constexpr PlainStartTable container_mark_bytes() {
    PlainStartTable t = {};
    for (const char* p = rule_starts("container mark"); *p; p++)
        t.plain[static_cast<unsigned char>(*p)] = true;
    return t;
}
constexpr PlainStartTable CONTAINER_MARK_START = container_mark_bytes();

inline bool may_start_container_mark(char ch) {
    return CONTAINER_MARK_START.plain[static_cast<unsigned char>(ch)];
}

// The innermost container opened by this line, when it is a list item.
inline Container* new_item(ParserContext* ctx, const LineScan* s) {
    Container* c = nullptr;
    if (s->n_children > 0)
        c = &ctx->containers.items[ctx->containers.count - 1];
    else if (s->n_brothers > 0)
        c = &ctx->containers.items[s->n_parents];
    return c && is_list_item(c->kind) ? c : nullptr;
}

// "[ ]", "[x]" or "[X]" opening a new list item's text.
// Whether text follows a task box that ends at `q`: on its line, or, when
// only blanks follow it there, on the next line, if that line is plain text
// that continues the item's paragraph (a box with nothing after it, at the
// end of the document, before a blank line or a new block, is plain text).
inline bool task_box_has_content(const ParserContext* ctx, uint32_t q) {
    const char* t = ctx->text;
    const uint32_t size = ctx->size;
    while (q < size && is_ascii_blank(static_cast<unsigned char>(t[q]))) q++;
    if (q < size && t[q] != '\r' && t[q] != '\n') return true;
    q += q + 1 < size && t[q] == '\r' && t[q + 1] == '\n' ? 2 : 1;
    while (q < size && is_ascii_blank(static_cast<unsigned char>(t[q]))) q++;
    if (q >= size) return false;
    if (starts_plain_at(plain_start(ctx), t, q, size)) return true;
    // A "[" continues the text unless it opens a footnote definition.
    uint32_t label_beg, label_end, after;
    return t[q] == '[' &&
           !match_footnote_def(t, q, find_line_end(t, q, size), &label_beg, &label_end, &after);
}

inline void match_task(ParserContext* ctx, LineScan* s) {
    const char* t = ctx->text;
    uint32_t size = ctx->size;
    Container* item = new_item(ctx, s);
    if (!item) return;
    uint32_t p = s->off;
    for (uint32_t i = 0;
         i < MAX_TASK_BOX_INDENT && p < s->line_end && (t[p] == ' ' || t[p] == '\t'); i++)
        p++;
    if (p + 3 > size || t[p] != '[' || (t[p + 1] != ' ' && t[p + 1] != 'x' && t[p + 1] != 'X') ||
        t[p + 2] != ']')
        return;
    uint32_t q = p + 3;
    if (q < size && t[q] != ' ' && t[q] != '\t' && t[q] != '\r' && t[q] != '\n') return;
    if (!task_box_has_content(ctx, q)) return;
    if (s->n_children > 0) {
        item->task = uint8_t(t[p + 1]);
        item->task_offset = p + 1;
    } else {
        s->brother_task = uint8_t(t[p + 1]);
        s->brother_task_offset = p + 1;
    }
    while (q < s->line_end && (t[q] == ' ' || t[q] == '\t' || t[q] == '\v' || t[q] == '\f')) q++;
    s->off = q;
}

// A line continuing the open paragraph is a lazy continuation: it continues
// every container, also those whose marks it lacks.
[[gnu::always_inline]] inline void continue_paragraph(ParserContext* ctx, LineScan* s,
                                                      const LineState* st) {
    if (st->pivot->kind == LK_TEXT && !st->opened_mark) s->n_parents = ctx->containers.count;
}

// Paragraph text that no other rule could claim (plain_text_line).
[[gnu::always_inline]] inline RuleResult rule_plain_text(ParserContext* ctx, LineCursor*,
                                                         LineScan* s, LineState* st) {
    // After a mark opened on this line, the bytes of rules that look only
    // there ("[" of an alert marker or a task box) take the rules.
    if (!plain_text_line(ctx, st->pivot, s) ||
        (!st->first_pass && AFTER_MARK_START.plain[static_cast<unsigned char>(st->ch)]))
        return RULE_NEXT;
    // What the rules below would leave: the front matter opener's bookkeeping.
    if (ctx->frontmatter_state == FRONTMATTER_UNDECIDED) ctx->frontmatter_state = FRONTMATTER_DONE;
    st->kind = LK_TEXT;
    continue_paragraph(ctx, s, st);
    return RULE_DONE;
}

// Inside an open fenced block: its closing fence or a code line.
[[gnu::always_inline]] inline RuleResult rule_fenced_code_body(ParserContext* ctx, LineCursor*,
                                                               LineScan* s, LineState* st) {
    if (st->pivot->kind != LK_FENCED_CODE || !st->all) return RULE_NEXT;
    const char* t = ctx->text;
    if (s->indent < ctx->code_indent_offset && !st->blank &&
        is_closing_fence(t, s->off, s->line_end, t[st->pivot->beg], ctx->fence_length)) {
        ctx->fence_close_end = s->line_end;
        st->kind = LK_BLANK;
        return RULE_DONE;
    }
    st->kind = LK_FENCED_CODE;
    s->indent = sat_sub(s->indent, st->pivot->indent);
    return RULE_DONE;
}

// Inside open front matter: its closer or one of its lines.
[[gnu::always_inline]] inline RuleResult rule_frontmatter_body(ParserContext* ctx, LineCursor*,
                                                               LineScan* s, LineState* st) {
    if (st->pivot->kind != LK_FRONTMATTER) return RULE_NEXT;
    if (ext_frontmatter_closer(ctx, s, st->pivot->data)) {
        st->kind = LK_BLANK;
        return RULE_DONE;
    }
    st->kind = LK_FRONTMATTER;
    st->data = st->pivot->data;
    s->n_parents = ctx->containers.count;
    return RULE_DONE;
}

// Inside an unfinished HTML block: a line of it, or its end. A block that
// ends at a blank line leaves that line to the blank rule; one whose
// containers are not all continued just ends.
[[gnu::always_inline]] inline RuleResult rule_html_body(ParserContext* ctx, LineCursor*,
                                                        LineScan* s, LineState* st) {
    if (st->pivot->kind != LK_HTML || ctx->html_block_type == HTML_START_NONE) return RULE_NEXT;
    if (!st->all) {
        ctx->html_block_type = HTML_START_NONE;
        return RULE_NEXT;
    }
    int type = ctx->html_block_type;
    uint32_t stop;
    if (!html_block_end(ctx, type, s->off, s->line_end, &stop)) {
        st->kind = LK_HTML;
        return RULE_DONE;
    }
    ctx->html_block_type = HTML_START_NONE;
    if (html_start_ends_at_blank(type)) return RULE_NEXT;
    st->kind = LK_HTML;  // the line holding the terminator belongs to the block
    return RULE_DONE;
}

// Inside components: a closer or a template line. The recognisers start
// with tests that rule out most lines; the component test is repeated here
// to spare the calls.
[[gnu::always_inline]] inline RuleResult rule_component_lines(ParserContext* ctx, LineCursor*,
                                                              LineScan* s, LineState* st) {
    if (ctx->open_components == 0) return RULE_NEXT;
    RuleResult r = from_ext_step(ext_component_closer(ctx, s), &st->kind);
    if (r != RULE_NEXT) return r;
    return from_ext_step(ext_template_line(ctx, s), &st->kind);
}

// A blank line: a line of open indented code, or blank; a blank inside a
// list item may loosen its list when content follows.
[[gnu::always_inline]] inline RuleResult rule_blank(ParserContext* ctx, LineCursor*, LineScan* s,
                                                    LineState* st) {
    if (!st->blank) return RULE_NEXT;
    const bool in_item = s->n_parents > 0 && s->n_brothers == 0 && s->n_children == 0 &&
                         blank_is_inside_item(ctx->containers.items[s->n_parents - 1].kind);
    if (in_item) {
        // Only lists inside the innermost quote or component the line
        // continues: a blank line within a quote is the quote's own.
        ctx->loosening_blank = 1;
        ctx->loosening_floor = ctx->containers.items[s->n_parents - 1].run_beg;
    }
    if (st->pivot->kind == LK_INDENTED_CODE && st->all) {
        // The code block may end here: content after it loosens the list,
        // more code of the block does not (rule_indented_code).
        st->kind = LK_INDENTED_CODE;
        s->indent = sat_sub(s->indent, ctx->code_indent_offset);
        return RULE_DONE;
    }
    st->kind = LK_BLANK;
    if (in_item && ctx->current_block == NO_CURRENT_BLOCK && ctx->last_is_li_opener)
        ctx->item_blank_start = 1;
    return RULE_DONE;
}

// An item may begin with one blank line only: after an empty item and a
// blank line, content ends the empty item instead of filling it.
[[gnu::always_inline]] inline RuleResult rule_empty_item_end(ParserContext* ctx, LineCursor*,
                                                             LineScan* s, LineState* st) {
    if (!st->first_pass || !ctx->item_blank_start) return RULE_NEXT;
    ctx->item_blank_start = 0;
    if (st->all && s->n_parents > 0 &&
        blank_is_inside_item(ctx->containers.items[s->n_parents - 1].kind) &&
        ctx->current_block == NO_CURRENT_BLOCK && ctx->last_is_li_opener) {
        s->n_parents--;
        s->indent += ctx->containers.items[s->n_parents].content_column;
        st->ended_empty_item = true;
    }
    return RULE_NEXT;  // the other rules decide the line
}

// "[!TYPE]" right after a new quote mark makes the quote an alert.
[[gnu::always_inline]] inline RuleResult rule_alert_marker(ParserContext* ctx, LineCursor*,
                                                           LineScan* s, LineState* st) {
    if (s->n_children == 0) return RULE_NEXT;
    return from_ext_step(ext_alert_marker(ctx, s), &st->kind);
}

// "===" or "---" under paragraph text.
[[gnu::always_inline]] inline RuleResult rule_setext_underline(ParserContext* ctx, LineCursor*,
                                                               LineScan* s, LineState* st) {
    if (st->pivot->kind != LK_TEXT || !st->all || s->indent >= ctx->code_indent_offset ||
        !is_setext_underline(ctx->text, s->off, s->line_end))
        return RULE_NEXT;
    st->kind = LK_SETEXT_UNDERLINE;
    st->data = st->ch == '=' ? SETEXT_EQUALS_LEVEL : SETEXT_DASH_LEVEL;
    return RULE_DONE;
}

// "---" opening the document's front matter or a component's props.
[[gnu::always_inline]] inline RuleResult rule_frontmatter_opener(ParserContext* ctx, LineCursor*,
                                                                 LineScan* s, LineState* st) {
    if (ctx->frontmatter_state != FRONTMATTER_UNDECIDED && ctx->open_components == 0)
        return RULE_NEXT;
    if (!ext_frontmatter_opener(ctx, s, &st->data)) return RULE_NEXT;
    st->kind = LK_FRONTMATTER;
    st->new_block = 1;
    return RULE_DONE;
}

// "***", "---" or "___". A failed scan remembers where it stopped so that a
// line of many marks is not scanned again after each of them.
[[gnu::always_inline]] inline RuleResult rule_thematic_break(ParserContext* ctx, LineCursor*,
                                                             LineScan* s, LineState* st) {
    if (s->indent >= ctx->code_indent_offset || s->off < s->hr_horizon ||
        (st->ch != '-' && st->ch != '_' && st->ch != '*'))
        return RULE_NEXT;
    uint32_t fail;
    if (is_thematic_break(ctx->text, s->off, s->line_end, &fail)) {
        st->kind = LK_THEMATIC_BREAK;
        return RULE_DONE;
    }
    s->hr_horizon = fail;
    return RULE_NEXT;
}

// A mark of the first list the line does not continue starts a sibling item.
[[gnu::always_inline]] inline RuleResult rule_sibling_item(ParserContext* ctx, LineCursor* cur,
                                                           LineScan* s, LineState* st) {
    if (s->n_parents >= ctx->containers.count || s->n_brothers != 0 || s->n_children != 0)
        return RULE_NEXT;
    Container& c = ctx->containers.items[s->n_parents];
    ContainerMark m;
    // After an empty item ended, a mark at or past its content column is
    // still the list's next item.
    if (!is_list_item(c.kind) || !may_start_container_mark(st->ch) ||
        !match_container_mark(ctx, s, &m) || m.mark != c.mark ||
        (m.mark_column > c.content_column && !st->ended_empty_item))
        return RULE_NEXT;
    c.mark_column = m.mark_column;
    c.content_column = m.content_column;
    s->n_brothers = 1;
    s->brother_mark_offset = s->off;
    cur->pivot = &cur->blank;
    s->off = m.after;
    s->col = m.after_col;
    s->indent = m.after_indent;
    st->opened_mark = true;
    return RULE_AGAIN;
}

// The rules sibling_item_text passes by for a line starting with a bullet;
// for code text after the mark, the fence opener is the only rule to pass.
static_assert(rules_starting_at("-+*", "sibling item") ==
                  (rule_bit("setext underline") | rule_bit("front matter opener") |
                   rule_bit("thematic break")),
              "a rule before the sibling item that starts at a bullet needs sibling_item_text");
static_assert(rules_starting_at("`") == rule_bit("fence opener"),
              "a rule starting at a backtick needs sibling_item_text");

// The commonest line of a list after paragraph text, decided without the
// rules: the next item of the first list the line does not continue, a
// bullet, one space and text the paragraph takes ("- text" under
// "- text"). Asked before the first pass, it decides the line as the fold
// would: every rule before rule_sibling_item lets it pass (it has
// content, starts with a bullet, no open block claims it, no component,
// empty item or undecided front matter), the thematic-break scan stops at
// the text, and on the pass after the mark the text is plain, or code (one
// backtick, not a fence) as in "* `name`", which rule_paragraph_text takes
// (no task box starts with a backtick). On success the item and the scan
// are as rule_sibling_item leaves them, the pivot is blank and the line is
// LK_TEXT; the per-line analysis and the runs of line_runs.cpp both ask.
[[gnu::always_inline]] inline bool sibling_item_text(ParserContext* ctx, LineCursor* cur,
                                                     LineScan* s) {
    if (s->n_parents >= ctx->containers.count || s->off + 2 >= s->line_end ||
        s->indent >= ctx->code_indent_offset)
        return false;
    const char* t = ctx->text;
    const char ch = t[s->off];
    Container& c = ctx->containers.items[s->n_parents];
    if (c.kind != CONTAINER_BULLET_ITEM || c.mark != ch || t[s->off + 1] != ' ' ||
        s->indent > c.content_column || s->col + 2 > kMaxColumn)
        return false;
    const unsigned char first = static_cast<unsigned char>(t[s->off + 2]);
    if (first == '`' ? s->off + 3 >= s->line_end || t[s->off + 3] == '`'
                     : !PLAIN_START.plain[first] || AFTER_MARK_START.plain[first])
        return false;
    const LineKind pk = cur->pivot->kind;
    if ((pk != LK_TEXT && pk != LK_BLANK) || ctx->open_components != 0 || ctx->item_blank_start ||
        ctx->frontmatter_state == FRONTMATTER_UNDECIDED)
        return false;
    // rule_sibling_item with the mark match_container_mark finds.
    c.mark_column = s->indent;
    c.content_column = s->indent + 2;
    s->n_brothers = 1;
    s->brother_mark_offset = s->off;
    cur->pivot = &cur->blank;
    s->off += 2;
    s->col += 2;
    s->indent = 0;
    return true;
}

// Indentation of a code block, unless it continues paragraph text.
[[gnu::always_inline]] inline RuleResult rule_indented_code(ParserContext* ctx, LineCursor*,
                                                            LineScan* s, LineState* st) {
    if (s->indent < ctx->code_indent_offset || s->inside_component) return RULE_NEXT;
    if (st->pivot->kind == LK_INDENTED_CODE && st->all) st->prev_loosening = false;
    st->kind = LK_INDENTED_CODE;
    s->indent -= ctx->code_indent_offset;
    return RULE_DONE;
}

// "::name" opening a component; it does not interrupt paragraph text.
[[gnu::always_inline]] inline RuleResult rule_component_opener(ParserContext* ctx, LineCursor*,
                                                               LineScan* s, LineState* st) {
    if (st->ch != ':') return RULE_NEXT;
    return from_ext_step(ext_component_opener(ctx, s), &st->kind);
}

// A block quote or list-item mark opening a new container. Paragraph text
// is interrupted only by a quote, or by an item that has content and, when
// ordered, starts at 1.
[[gnu::always_inline]] inline RuleResult rule_container_mark(ParserContext* ctx, LineCursor* cur,
                                                             LineScan* s, LineState* st) {
    if (s->indent >= ctx->code_indent_offset || !may_start_container_mark(st->ch)) return RULE_NEXT;
    ContainerMark m;
    if (!match_container_mark(ctx, s, &m)) return RULE_NEXT;
    bool refused = st->pivot->kind == LK_TEXT && st->all && m.kind != CONTAINER_QUOTE &&
                   (m.empty_rest || (m.kind == CONTAINER_ORDERED_ITEM && m.start != 1));
    if (refused) return RULE_NEXT;
    if (s->n_children == 0) {
        if (s->n_brothers == 0) cur->pivot = &cur->blank;
        if (close_containers(ctx, s->n_parents + s->n_brothers) < 0) return RULE_FAILED;
    }
    Container c = {};
    c.kind = m.kind;
    c.mark = m.mark;
    c.start = m.start;
    c.mark_column = m.mark_column;
    c.content_column = m.content_column;
    c.mark_offset = s->off;
    if (push_container(ctx, &c) < 0) return RULE_FAILED;
    s->n_children++;
    st->opened_mark = true;
    if (m.kind == CONTAINER_QUOTE) {
        consume_quote_mark(ctx->text, s);
    } else {
        s->off = m.after;
        s->col = m.after_col;
        s->indent = m.after_indent;
    }
    return RULE_AGAIN;
}

// "[^label]:" opening a footnote definition, a container like a list item;
// it may interrupt paragraph text.
[[gnu::always_inline]] inline RuleResult rule_footnote_def(ParserContext* ctx, LineCursor* cur,
                                                           LineScan* s, LineState* st) {
    if (!(ctx->callbacks.flags & PARSE_FOOTNOTES) || st->ch != '[' ||
        s->indent >= ctx->code_indent_offset)
        return RULE_NEXT;
    const int r = open_footnote_def(ctx, cur, s);
    if (r == 0) return RULE_NEXT;
    if (r < 0) return RULE_FAILED;
    st->opened_mark = true;
    return RULE_AGAIN;
}

// Any line continuing every container of an open table is one of its rows,
// unless it starts another block (a heading, a fence, HTML, or one of the
// blocks decided before).
[[gnu::always_inline]] inline RuleResult rule_table_row(ParserContext*, LineCursor*, LineScan*,
                                                        LineState* st) {
    if (st->pivot->kind != LK_TABLE_ROW || !st->all) return RULE_NEXT;
    st->kind = LK_TABLE_ROW;
    return RULE_DONE;
}

// One to six "#" followed by whitespace or the line end (or anything with
// PARSE_PERMISSIVE_ATX_HEADINGS).
[[gnu::always_inline]] inline RuleResult rule_atx_heading(ParserContext* ctx, LineCursor*,
                                                          LineScan* s, LineState* st) {
    uint32_t run, content;
    if (s->indent >= ctx->code_indent_offset || st->ch != '#' ||
        !atx_heading_open(ctx, s->off, s->line_end, &run, &content))
        return RULE_NEXT;
    st->kind = LK_ATX_HEADING;
    st->data = run;
    s->off = content;
    return RULE_DONE;
}

// "```" or "~~~" opening a fenced code block.
[[gnu::always_inline]] inline RuleResult rule_fence_opener(ParserContext* ctx, LineCursor*,
                                                           LineScan* s, LineState* st) {
    uint32_t run;
    if (s->indent >= ctx->code_indent_offset ||
        !is_fence_opener(ctx->text, s->off, s->line_end, &run))
        return RULE_NEXT;
    st->kind = LK_FENCED_CODE;
    st->data = CODE_FENCED;
    st->new_block = 1;
    ctx->fence_length = run;
    return RULE_DONE;
}

// "<" starting an HTML block; HTML_START_ANY_TAG does not interrupt
// paragraph text. A block whose end condition holds on its first line is
// finished at once.
[[gnu::always_inline]] inline RuleResult rule_html_start(ParserContext* ctx, LineCursor*,
                                                         LineScan* s, LineState* st) {
    // Four columns of indentation make paragraph continuation text (when
    // not indented code), never an HTML block.
    if ((ctx->callbacks.flags & PARSE_NO_HTML_BLOCKS) || st->ch != '<' ||
        s->indent >= ctx->code_indent_offset)
        return RULE_NEXT;
    int type = html_block_start(ctx, s->off);
    if (type == HTML_START_ANY_TAG && st->pivot->kind == LK_TEXT) type = HTML_START_NONE;
    if (type == HTML_START_NONE) return RULE_NEXT;
    st->kind = LK_HTML;
    st->new_block = 1;
    uint32_t stop;
    ctx->html_block_type = html_block_end(ctx, type, s->off, s->line_end, &stop)
                               ? uint8_t(HTML_START_NONE)
                               : uint8_t(type);
    return RULE_DONE;
}

// The delimiter row under a paragraph makes a table of the paragraph's last
// line (the header row).
[[gnu::always_inline]] inline RuleResult rule_table_delimiter(ParserContext* ctx, LineCursor*,
                                                              LineScan* s, LineState* st) {
    if (!(ctx->callbacks.flags & PARSE_TABLES) || st->pivot->kind != LK_TEXT || !st->all ||
        (st->ch != '-' && st->ch != ':' && st->ch != '|') || s->indent >= ctx->code_indent_offset ||
        ctx->current_block == NO_CURRENT_BLOCK)
        return RULE_NEXT;
    uint32_t columns, end;
    if (!match_table_delimiter(ctx, s->off, &columns, &end)) return RULE_NEXT;
    // The header row, the paragraph's last line, has as many cells as the
    // delimiter row.
    const BlockRecord* para = block_at(ctx, ctx->current_block);
    const BlockLine* header = reinterpret_cast<const BlockLine*>(para + 1) + (para->count - 1);
    if (split_table_row(ctx->text, header->beg, header->end, [](uint32_t, uint32_t) {}) != columns)
        return RULE_NEXT;
    st->kind = LK_TABLE_DELIMITER;
    st->data = columns;
    return RULE_DONE;
}

// What no rule claimed is paragraph text, which may open with a task box.
[[gnu::always_inline]] inline RuleResult rule_paragraph_text(ParserContext* ctx, LineCursor*,
                                                             LineScan* s, LineState* st) {
    st->kind = LK_TEXT;
    continue_paragraph(ctx, s, st);
    if (ctx->callbacks.flags & PARSE_TASK_LISTS) match_task(ctx, s);
    return RULE_DONE;
}

}  // namespace
