// Smart punctuation: a callback filter that rewrites the ordinary text of
// inline content. Quotes pair by flanking, as emphasis delimiters do, on one
// stack per block; dashes and ellipses are decided by their own run.
#include "parser/inline/inline_smart.h"

#include <cstring>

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

SmartFilter* filter_of(void* userdata) {
    return static_cast<SmartFilter*>(userdata);
}

// Character class (0 whitespace, 1 punctuation, 2 other) before and after
// the byte at off; the document's ends count as whitespace.
int class_before(ParserContext* ctx, uint32_t off) {
    return off == 0 ? 0 : classify_code_point(decode_utf8_before(ctx, off));
}

int class_after(ParserContext* ctx, uint32_t off) {
    if (off + 1 >= ctx->size) return 0;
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

// A 1-byte text right after an odd run of backslashes is an escaped
// character, which stays as written.
bool escaped(const ParserContext* ctx, const char* text, uint32_t size) {
    if (size != 1) return false;
    uint32_t off = uint32_t(text - ctx->text);
    uint32_t n = 0;
    while (n < off && ctx->text[off - 1 - n] == '\\') n++;
    return n % 2 == 1;
}

bool in_document(const ParserContext* ctx, const char* text) {
    return text >= ctx->text && text < ctx->text + ctx->size;
}

bool is_smart_byte(char c) {
    return c == '\'' || c == '"' || c == '-' || c == '.';
}

int record_quotes(SmartFilter* f, const char* text, uint32_t size) {
    ParserContext* ctx = f->ctx;
    for (uint32_t i = 0; i < size; i++) {
        if (text[i] != '\'' && text[i] != '"') continue;
        if (ctx_array_reserve(ctx, &f->quotes) < 0) return -1;
        f->quotes.items[f->quotes.count++] = classify_quote(ctx, uint32_t(text + i - ctx->text));
    }
    return 0;
}

int pass_on(SmartFilter* f, const char* text, uint32_t size) {
    return size ? f->inner.text(TEXT_NORMAL, text, size, f->inner_userdata) : 0;
}

// The glyph of the quote at off: the planned one, or the one it has alone.
uint8_t quote_glyph(SmartFilter* f, uint32_t off) {
    if (f->next_quote < f->quotes.count && f->quotes.items[f->next_quote].offset == off)
        return f->quotes.items[f->next_quote++].glyph;
    return classify_quote(f->ctx, off).glyph;
}

// A run of n hyphens (n >= 2): em dashes when n is a multiple of 3, en
// dashes when it is even, else em dashes then one or two en dashes.
int write_dashes(SmartFilter* f, uint32_t n) {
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
    for (uint32_t k = 0; k < em && rc == 0; k++) rc = pass_on(f, EM_DASH, 3);
    for (uint32_t k = 0; k < en && rc == 0; k++) rc = pass_on(f, EN_DASH, 3);
    return rc;
}

int write_smart(SmartFilter* f, const char* text, uint32_t size) {
    uint32_t plain = 0;
    int rc = 0;
    for (uint32_t i = 0; i < size && rc == 0;) {
        char c = text[i];
        if (!is_smart_byte(c)) {
            i++;
            continue;
        }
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
        rc = pass_on(f, text + plain, i - plain);
        if (rc) break;
        if (c == '-')
            rc = write_dashes(f, n);
        else if (c == '.')
            rc = pass_on(f, ELLIPSIS, 3);
        else
            rc = pass_on(f, GLYPHS[quote_glyph(f, uint32_t(text + i - f->ctx->text))], 3);
        i += n;
        plain = i;
    }
    return rc ? rc : pass_on(f, text + plain, size - plain);
}

int smart_text(TextType type, const char* text, unsigned size, void* userdata) {
    SmartFilter* f = filter_of(userdata);
    ParserContext* ctx = f->ctx;
    if (type == TEXT_NORMAL && f->verbatim == 0 && in_document(ctx, text) &&
        !escaped(ctx, text, size)) {
        if (f->planning) return record_quotes(f, text, size);
        return write_smart(f, text, size);
    }
    return f->planning ? 0 : f->inner.text(type, text, size, f->inner_userdata);
}

bool is_autolink(SpanType type, const void* detail) {
    return type == SPAN_A && detail && static_cast<const LinkDetail*>(detail)->autolink;
}

int smart_enter_span(SpanType type, const void* detail, void* userdata) {
    SmartFilter* f = filter_of(userdata);
    if (is_autolink(type, detail)) f->verbatim++;
    return f->planning ? 0 : f->inner.enter_span(type, detail, f->inner_userdata);
}

int smart_leave_span(SpanType type, const void* detail, void* userdata) {
    SmartFilter* f = filter_of(userdata);
    if (is_autolink(type, detail)) f->verbatim--;
    return f->planning ? 0 : f->inner.leave_span(type, detail, f->inner_userdata);
}

int smart_enter_block(BlockType type, const void* detail, void* userdata) {
    SmartFilter* f = filter_of(userdata);
    if (type == BLOCK_FRONTMATTER) f->verbatim++;
    return f->inner.enter_block(type, detail, f->inner_userdata);
}

int smart_leave_block(BlockType type, const void* detail, void* userdata) {
    SmartFilter* f = filter_of(userdata);
    if (type == BLOCK_FRONTMATTER) f->verbatim--;
    return f->inner.leave_block(type, detail, f->inner_userdata);
}

void smart_log(const char* message, void* userdata) {
    SmartFilter* f = filter_of(userdata);
    if (f->inner.log_message) f->inner.log_message(message, f->inner_userdata);
}

}  // namespace

void smart_install(ParserContext* ctx, SmartFilter* f) {
    *f = SmartFilter{};
    f->inner = ctx->callbacks;
    f->inner_userdata = ctx->userdata;
    f->ctx = ctx;
    ctx->callbacks.enter_block = smart_enter_block;
    ctx->callbacks.leave_block = smart_leave_block;
    ctx->callbacks.enter_span = smart_enter_span;
    ctx->callbacks.leave_span = smart_leave_span;
    ctx->callbacks.text = smart_text;
    ctx->callbacks.log_message = smart_log;
    ctx->userdata = f;
    ctx->smart = f;
}

void smart_free(SmartFilter* f) {
    parser_array_free(&f->quotes);
}

bool smart_block_needs_plan(const ParserContext* ctx, const BlockLine* lines, uint32_t count) {
    ParserContext* c = const_cast<ParserContext*>(ctx);
    for (uint32_t l = 0; l < count; l++) {
        const char* p = ctx->text + lines[l].beg;
        const char* end = ctx->text + lines[l].end;
        while ((p = static_cast<const char*>(memchr(p, '\'', size_t(end - p)))) != nullptr) {
            if (classify_quote(c, uint32_t(p - ctx->text)).can_open) return true;
            p++;
        }
    }
    return false;
}

void smart_plan_begin(SmartFilter* f) {
    f->quotes.count = 0;
    f->next_quote = 0;
    f->planning = 1;
}

void smart_plan_end(SmartFilter* f) {
    f->planning = 0;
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

void smart_block_done(SmartFilter* f) {
    f->quotes.count = 0;
    f->next_quote = 0;
}
