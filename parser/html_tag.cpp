// The open/closing tag recogniser shared by HTML blocks (start condition
// 7) and inline raw HTML.
#include "parser/html_tag.h"

#include <cstring>

#include "parser/chars.h"

namespace {

// Open-tag states: after the name or a value, after whitespace, after an
// attribute name, after "=", and inside an unquoted value.
enum TagState { TS_AFTER_VALUE, TS_AFTER_SPACE, TS_AFTER_ATTR, TS_AFTER_EQUALS, TS_UNQUOTED };

bool is_forbidden_unquoted(unsigned char c) {
    return c == '"' || c == '\'' || c == '=' || c == '<' || c == '>' || c == '`' || c == '\r';
}

bool is_attr_start(unsigned char c) {
    return is_ascii_alpha(c) || c == '_' || c == ':';
}
bool is_attr_char(unsigned char c) {
    return is_ascii_alpha(c) || is_ascii_digit(c) || c == '_' || c == '.' || c == ':' || c == '-';
}

// Reading position of the tag recogniser over a block's lines, or over one
// document line when no lines are given.
struct TagCursor {
    const ParserContext* ctx;
    const BlockLine* lines;
    uint32_t line_count;
    uint32_t line;
    uint32_t pos;
    uint32_t end;  // end of the current line
};

// Moves to the next line's start; false without lines or after the last.
bool next_line(TagCursor* c) {
    if (!c->lines || c->line + 1 >= c->line_count) return false;
    c->line++;
    c->pos = c->lines[c->line].beg;
    c->end = c->lines[c->line].end;
    return true;
}

}  // namespace

bool match_html_tag(ParserContext* ctx, const BlockLine* lines, uint32_t line_count, uint32_t line,
                    uint32_t off, uint32_t limit, uint32_t* after) {
    const char* t = ctx->text;
    TagCursor c = {ctx, line_count ? lines : nullptr, line_count, line, off, 0};
    c.end = c.lines ? lines[line].end : find_line_end(ctx->text, off, ctx->size);
    if (c.end > ctx->size) c.end = ctx->size;
    if (c.pos >= c.end || t[c.pos] != '<') return false;
    c.pos++;
    bool closing = c.pos < c.end && t[c.pos] == '/';
    if (closing) c.pos++;
    if (c.pos >= c.end || !is_ascii_alpha(static_cast<unsigned char>(t[c.pos]))) return false;
    while (c.pos < c.end &&
           (is_ascii_alpha(static_cast<unsigned char>(t[c.pos])) ||
            is_ascii_digit(static_cast<unsigned char>(t[c.pos])) || t[c.pos] == '-'))
        c.pos++;

    if (closing) {
        for (;;) {
            if (c.pos >= c.end) {
                if (!next_line(&c)) return false;
                continue;
            }
            if (!is_ascii_blank(static_cast<unsigned char>(t[c.pos]))) break;
            c.pos++;
        }
        if (t[c.pos] != '>' || c.pos >= limit) return false;
        *after = c.pos + 1;
        return true;
    }

    TagState state = TS_AFTER_VALUE;
    for (;;) {
        if (c.pos >= c.end) {  // a line break acts as whitespace
            if (!next_line(&c)) return false;
            if (state == TS_AFTER_VALUE || state == TS_UNQUOTED) state = TS_AFTER_SPACE;
            continue;
        }
        unsigned char ch = static_cast<unsigned char>(t[c.pos]);
        if (state == TS_UNQUOTED) {
            if (is_ascii_blank(ch) || is_forbidden_unquoted(ch))
                state = TS_AFTER_VALUE;  // read this byte again
            else
                c.pos++;
            continue;
        }
        if (is_ascii_blank(ch)) {
            if (state == TS_AFTER_VALUE) state = TS_AFTER_SPACE;
            c.pos++;
            continue;
        }
        if (state != TS_AFTER_EQUALS) {
            uint32_t close = 0;
            if (ch == '>')
                close = c.pos;
            else if (ch == '/' && c.pos + 1 < c.end && t[c.pos + 1] == '>')
                close = c.pos + 1;
            if (close) {
                if (close >= limit) return false;
                *after = close + 1;
                return true;
            }
        }
        if ((state == TS_AFTER_SPACE || state == TS_AFTER_ATTR) && is_attr_start(ch)) {
            while (c.pos < c.end && is_attr_char(static_cast<unsigned char>(t[c.pos]))) c.pos++;
            state = TS_AFTER_ATTR;
            continue;
        }
        if (state == TS_AFTER_ATTR && ch == '=') {
            state = TS_AFTER_EQUALS;
            c.pos++;
            continue;
        }
        if (state != TS_AFTER_EQUALS) return false;
        if (ch == '\'' || ch == '"') {
            // Quoted value: runs to the same quote, over line breaks too.
            c.pos++;
            for (;;) {
                if (c.pos >= c.end) {
                    if (!next_line(&c)) return false;
                    continue;
                }
                const void* q = memchr(t + c.pos, ch, c.end - c.pos);
                if (q) {
                    c.pos = uint32_t(static_cast<const char*>(q) - t) + 1;
                    break;
                }
                c.pos = c.end;
            }
            state = TS_AFTER_VALUE;
            continue;
        }
        if (is_forbidden_unquoted(ch)) return false;
        state = TS_UNQUOTED;
        c.pos++;
    }
}
