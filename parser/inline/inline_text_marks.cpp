// Text-level constructs: runs of NUL bytes, collapsed runs of blanks,
// backslash escapes and entities, each a scan, a rule where it has one, and
// its emission.
#include "parser/attr_string.h"
#include "parser/inline/inline_internal.h"

// One mark for a run of NUL bytes, not one each: a mark is 20 bytes, so a
// document of NULs would need twenty times its size.
int scan_nul_run(InlineScan* s, uint32_t off, uint32_t* next) {
    ParserContext* ctx = s->ctx;
    uint32_t e = run_end(ctx->text, off, s->lines[s->line].end);
    *next = e;
    return append_mark(ctx, KIND_NUL, MARK_DONE, off, e) < 0 ? -1 : 0;
}

int emit_nul_run(EmitWalk* w, int32_t i, uint32_t*) {
    ParserContext* ctx = w->ctx;
    const InlineMark* mk = &ctx->inl.marks.items[i];
    // Each NUL byte is its own TEXT_NULLCHAR.
    int rc = 0;
    for (uint32_t p = mk->start; p < mk->end && rc == 0; p++)
        rc = ctx_text(ctx, TEXT_NULLCHAR, ctx->text + p, 1);
    return rc;
}

// A run of blanks that becomes one space; a single space stays as it is.
int scan_blank_run(InlineScan* s, uint32_t off, uint32_t* next) {
    ParserContext* ctx = s->ctx;
    const char* t = ctx->text;
    uint32_t e = off + 1;
    while (e < s->lines[s->line].end && is_ascii_blank(t[e])) e++;
    *next = e;
    if (e - off == 1 && t[off] == ' ') return 0;
    return append_mark(ctx, uint8_t(t[off]), MARK_DONE, off, e) < 0 ? -1 : 0;
}

int emit_blank_run(EmitWalk* w, int32_t, uint32_t*) {
    return ctx_text(w->ctx, w->type, " ", 1);
}

// "\\" before ASCII punctuation or a line end (a hard break; not at the
// block's end).
int scan_escape(InlineScan* s, uint32_t off, uint32_t* next) {
    ParserContext* ctx = s->ctx;
    *next = off + 1;
    if (off + 1 >= ctx->size) return 0;
    unsigned char c = static_cast<unsigned char>(ctx->text[off + 1]);
    if (is_ascii_punct(c)) {
        *next = off + 2;
        return append_mark(ctx, '\\', MARK_DONE, off, off + 2) < 0 ? -1 : 0;
    }
    if (c == '\n' || c == '\r') {
        *next = off + 2;
        if (s->line + 1 == s->line_count) return 0;  // a final backslash stays text
        return append_mark(ctx, '\\', MARK_DONE, off, off + 2) < 0 ? -1 : 0;
    }
    return 0;
}

int emit_escape(EmitWalk* w, int32_t i, uint32_t* next) {
    ParserContext* ctx = w->ctx;
    const InlineMark* mk = &ctx->inl.marks.items[i];
    const char* t = ctx->text;
    if (t[mk->start + 1] == '\n' || t[mk->start + 1] == '\r') {
        w->hard_break = true;
        *next = mk->start + 1;  // the line end is reported as a hard break
        return 0;
    }
    return ctx_text(ctx, w->type, t + mk->start + 1, 1);
}

// "&" at off, or a ";" right after one: the entity rule pairs them.
int scan_entity(InlineScan* s, uint32_t off, uint32_t*) {
    ParserContext* ctx = s->ctx;
    if (ctx->text[off] == '&')
        return append_mark(ctx, '&', MARK_CAN_OPEN, off, off + 1) < 0 ? -1 : 0;
    uint32_t n = ctx->inl.marks.count;
    if (n == 0 || ctx->inl.marks.items[n - 1].kind != '&') return 0;
    return append_mark(ctx, ';', MARK_CAN_CLOSE, off, off + 1) < 0 ? -1 : 0;
}

// "&" mark i and the ";" right after it make an entity when the bytes from
// one to the other are a known one.
void entity_rule(ParserContext* ctx, int32_t i) {
    InlineState* st = &ctx->inl;
    if (uint32_t(i) + 1 >= st->marks.count) return;
    InlineMark* amp = &st->marks.items[i];
    InlineMark* semi = &st->marks.items[i + 1];
    if (semi->kind != ';') return;
    uint32_t len = semi->end - amp->start;
    if (match_entity_ref(ctx->text + amp->start, len) != len) return;
    amp->end = semi->end;
    pair_marks(st->marks.items, i, i + 1);
}

int emit_entity(EmitWalk* w, int32_t i, uint32_t*) {
    ParserContext* ctx = w->ctx;
    const InlineMark* mk = &ctx->inl.marks.items[i];
    if (!(mk->flags & MARK_OPENS)) return 0;  // the ";" closer
    return ctx_text(ctx, TEXT_ENTITY, ctx->text + mk->start, mk->end - mk->start);
}
