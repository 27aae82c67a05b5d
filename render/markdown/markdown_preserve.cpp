// Markdown renderer, preserving output: reads the source bytes around the
// texts the parser hands over (a backslash before a text, how a line break
// or an autolink was written) and escapes what would otherwise change the
// value of a destination or title.
#include <cstring>

#include "parser/attr_string.h"
#include "parser/chars.h"
#include "render/common/detail.h"
#include "render/common/escape.h"
#include "render/markdown/markdown_internal.h"

namespace {

// A text of one punctuation byte right after a backslash is a backslash
// escape, unless that backslash was itself the escaped byte of the text
// before ("\\\\*" is an escaped backslash and a literal "*") or the last
// byte of a bare link written right before.
bool is_escape(MarkdownState* s, const char* text, uint32_t n) {
    if (n != 1 || !md_in_doc(s, text) || text == s->doc) return false;
    if (text[-1] != '\\' || s->escaped_at == text - 1 || !is_ascii_punct(uint8_t(text[0])))
        return false;
    const Writer* w = &s->out;
    return !(w->position == s->autolink_end && w->used && w->buffer[w->used - 1] == '\\');
}

// Escapes a part of a destination or title: "\\" before punctuation or at
// the part's end (where a delimiter or reference follows), "&" where a
// reference would start, and the bytes `a` and `b` (0 for none).
void write_link_piece(Writer* w, const char* p, uint32_t n, char a, char b) {
    uint32_t run = 0;
    for (uint32_t i = 0; i < n; i++) {
        char c = p[i];
        bool escape;
        if (c == '\\')
            escape = i + 1 == n || is_ascii_punct(uint8_t(p[i + 1]));
        else if (c == '&')
            escape = match_entity_ref(p + i, n - i) != 0;
        else
            escape = c && (c == a || c == b);
        if (!escape) continue;
        writer_put(w, p + run, i - run);
        writer_byte(w, '\\');
        run = i;
    }
    writer_put(w, p + run, n - run);
}

// Length of a front matter fence line at `p` ("---" or more, then only
// spaces, after at most three spaces), the line end included; 0 if `p`
// starts no such line.
uint32_t fence_line(const char* p, uint32_t n) {
    uint32_t i = 0;
    while (i < n && i < 3 && p[i] == ' ') i++;
    uint32_t dashes = 0;
    while (i < n && p[i] == '-') i++, dashes++;
    while (i < n && p[i] == ' ') i++;
    if (dashes < 3) return 0;
    if (i == n) return i;
    if (p[i] == '\n') return i + 1;
    if (p[i] == '\r') return i + 1 < n && p[i + 1] == '\n' ? i + 2 : i + 1;
    return 0;
}

// Whether a destination must go in angle brackets: it is empty of nothing
// but holds a blank or a line end, starts with "<", or its parentheses do
// not balance. Entity parts are written as they stand and hold none of these.
bool needs_angle(const AttrString* href) {
    if (!href->data || !href->size) return false;
    int depth = 0;
    for (uint32_t k = 0; href->part_offsets[k] < href->size; k++) {
        if (href->part_types[k] == TEXT_NULLCHAR) return true;  // a control byte
        if (href->part_types[k] != TEXT_NORMAL) continue;
        uint32_t beg = href->part_offsets[k], end = href->part_offsets[k + 1];
        for (uint32_t i = beg; i < end && i < href->size; i++) {
            char c = href->data[i];
            if (i == 0 && c == '<') return true;
            if (uint8_t(c) <= ' ') return true;
            if (c == '(') depth++;
            if (c == ')' && --depth < 0) return true;
        }
    }
    return depth != 0;
}

// "](destination \"title\")" and the attribute block of a link or image.
void link_tail(MarkdownState* s, const LinkDetail* d) {
    Writer* w = &s->out;
    writer_lit(w, "](");
    bool titled = d->title.data && d->title.size;
    // An empty destination before a title would take the title's place.
    if (needs_angle(&d->href) || (titled && !d->href.size)) {
        writer_byte(w, '<');
        md_attr_escaped(s, &d->href, '>');
        writer_byte(w, '>');
    } else {
        md_attr_escaped(s, &d->href, 0);
    }
    if (titled) {
        writer_lit(w, " \"");
        md_attr_escaped(s, &d->title, '"');
        writer_byte(w, '"');
    }
    writer_byte(w, ')');
    if (d->attrs) md_attrs(s, d->attrs, d->attrs_size);
}

void span_attrs(MarkdownState* s, const void* detail) {
    const AttrsDetail* d = static_cast<const AttrsDetail*>(detail);
    if (d && d->attrs) md_attrs(s, d->attrs, d->attrs_size);
}

bool has_dash(const AttrString* name) {
    return name->data && memchr(name->data, '-', name->size) != nullptr;
}

bool blank_or_end(const char* p, const char* end) {
    return p == end || *p == ' ' || *p == '\t' || *p == '\n' || *p == '\r';
}

// Whether [p, end) holds only `c` and blanks, with at least `least` of `c`
// (`c` may follow blanks only when `spread` is set).
bool only_run_of(const char* p, const char* end, char c, uint32_t least, bool spread) {
    uint32_t count = 0;
    const char* q = p;
    while (q < end && *q == c) q++, count++;
    while (q < end) {
        if (*q == c && spread)
            count++;
        else if (*q != ' ' && *q != '\t' && *q != '\r')
            return false;
        q++;
    }
    return count >= least;
}

// The byte of a continuation line, starting at `p` in the source, that must
// be escaped so that the line does not start a block when read back at the
// start of an output line (where the source may have indented it, or left
// it lazily outside its containers); null when none must.
const char* line_start_hazard(const MarkdownState* s, const char* p, bool first) {
    char c = *p;
    // Most lines start with a letter: the line end is looked for only when
    // the first byte could start a block.
    if (is_ascii_alnum(uint8_t(c)) && !is_ascii_digit(uint8_t(c))) return nullptr;
    if (uint8_t(c) >= 0x80 || c == ' ' || c == '(' || c == '"' || c == '\'') return nullptr;
    const char* doc_end = s->doc + s->doc_size;
    const char* end = static_cast<const char*>(memchr(p, '\n', size_t(doc_end - p)));
    if (!end) end = doc_end;
    switch (c) {
        case '#': {
            const char* q = p;
            while (q < end && *q == '#') q++;
            return q - p <= 6 && blank_or_end(q, end) ? p : nullptr;
        }
        case '>':
            return p;
        case '=':
            // Under a blank line "=" underlines nothing.
            return !first && only_run_of(p, end, '=', 1, false) ? p : nullptr;
        case '-':
        case '*':
        case '_':
        case '+':
            if (c != '+' && only_run_of(p, end, c, 3, true)) return p;     // thematic break
            if (c == '-' && only_run_of(p, end, '-', 1, false)) return p;  // setext underline
            if (c != '_' && blank_or_end(p + 1, end)) return p;            // bullet
            return nullptr;
        case ':':
            // A run of colons opens or closes a component at any indentation.
            return p + 1 < end && p[1] == ':' ? p : nullptr;
        case '~':  // (a backtick is always escaped)
            return end - p >= 3 && p[1] == '~' && p[2] == '~' ? p : nullptr;
        case '<':
            return p + 1 < end && (is_ascii_alpha(uint8_t(p[1])) || p[1] == '/' || p[1] == '!' ||
                                   p[1] == '?')
                       ? p
                       : nullptr;
        default:
            break;
    }
    if (is_ascii_digit(uint8_t(c))) {
        const char* q = p;
        while (q < end && is_ascii_digit(uint8_t(*q)) && q - p < 10) q++;
        if (q < end && (*q == '.' || *q == ')') && blank_or_end(q + 1, end)) return q;
    }
    return nullptr;
}

void write_text_piece(MarkdownState* s, const char* text, uint32_t n) {
    if (s->in_cell)
        md_cell_text(&s->out, text, n);
    else
        writer_put(&s->out, text, n);
}

// Writes [text, text + n) with a backslash before `escape_at` when it lies
// inside, and before every backtick (a literal one could pair with a code
// span's run when read back).
void write_escaping_at(MarkdownState* s, const char* text, uint32_t n) {
    Writer* w = &s->out;
    const char* at = s->escape_at;
    if (at && at >= text && at < text + n) {
        s->escape_at = nullptr;
        uint32_t k = uint32_t(at - text);
        write_text_piece(s, text, k);
        writer_byte(w, '\\');
        text += k;
        n -= k;
    }
    // Most pieces are short and hold neither a backtick nor a "|".
    if (n <= 16) {
        uint32_t i = 0;
        while (i < n && text[i] != '`' && text[i] != '|') i++;
        if (i == n) {
            if (!writer_put_short(w, text, n)) writer_put(w, text, n);
            return;
        }
    }
    const char* tick = static_cast<const char*>(memchr(text, '`', n));
    if (!tick) {
        write_text_piece(s, text, n);
        return;
    }
    uint32_t run = 0;
    for (uint32_t i = uint32_t(tick - text); i < n; i++) {
        if (text[i] != '`') continue;
        write_text_piece(s, text + run, i - run);
        writer_byte(w, '\\');
        run = i;
    }
    write_text_piece(s, text + run, n - run);
}

// A continuation line whose first byte `hazard` would start a block: four
// columns of indentation keep it continuation text, except for colons,
// which open and close components at any indentation and are escaped.
bool keep_continuation(MarkdownState* s, const char* hazard) {
    if (!hazard) return false;
    if (*hazard == ':')
        s->escape_at = hazard;
    else
        writer_lit(&s->out, "    ");
    return true;
}

// The first content of a paragraph: where definitions it gave up would go.
void mark_paragraph(MarkdownState* s) {
    s->para_mark = s->out.position;
    s->para_mark_valid = 1;
}

// Emphasis, strong emphasis and underline. A "*" run right after another
// would merge with it when read back ("*_a_*" is not "**a**"), so without
// underline the byte alternates between "*" and "_".
// The `depth` of an opener that is a code span's run of ticks, and of one
// that is strikethrough's tildes (its `bracket` then indexes del_size).
constexpr uint32_t CODE_TICKS = UINT32_MAX - 1;
constexpr uint32_t DEL_TILDES = UINT32_MAX - 2;

void note_unresolved(MarkdownState* s, uint32_t depth, uint8_t size,
                     uint32_t bracket = UINT32_MAX) {
    if (s->unresolved_count < MD_UNRESOLVED_MAX)
        s->unresolved[s->unresolved_count++] = {s->out.position, depth, bracket, size};
    else
        s->unresolved_count = MD_UNRESOLVED_MAX + 1;  // too many: none is looked up
}

void delim_open(MarkdownState* s, SpanType type) {
    char c = type == SPAN_U ? '_' : '*';
    if (type != SPAN_U && !(s->parse_flags & PARSE_UNDERLINE) && s->delim_end == s->out.position &&
        s->delim_char == '*')
        c = '_';
    if (s->delim_depth < MD_DELIM_DEPTH_MAX) {
        s->delim_open[s->delim_depth] = c;
        if (type != SPAN_U && !(s->parse_flags & PARSE_UNDERLINE))
            note_unresolved(s, s->delim_depth, type == SPAN_STRONG ? 2 : 1);
    }
    s->delim_depth++;
    writer_byte(&s->out, c);
    if (type == SPAN_STRONG) writer_byte(&s->out, c);
    s->delim_end = s->out.position;
    s->delim_char = c;
}

void delim_close(MarkdownState* s, SpanType type) {
    char c = type == SPAN_U ? '_' : '*';
    if (s->delim_depth) s->delim_depth--;
    if (s->delim_depth < MD_DELIM_DEPTH_MAX) c = s->delim_open[s->delim_depth];
    writer_byte(&s->out, c);
    if (type == SPAN_STRONG) writer_byte(&s->out, c);
    s->delim_end = s->out.position;
    s->delim_char = c;
}

// The source byte of each opener written since the last text, read back
// from `text` (where the first text after them stands in the source): an
// emphasis opener takes the byte the source used, patched in the writer's
// buffer while it is still there.
void resolve_openers(MarkdownState* s, const char* text) {
    uint32_t count = s->unresolved_count;
    s->unresolved_count = 0;
    if (count > MD_UNRESOLVED_MAX || !md_in_doc(s, text)) return;
    Writer* w = &s->out;
    const char* q = text;
    for (uint32_t i = count; i-- > 0;) {
        const UnresolvedOpen* u = &s->unresolved[i];
        if (u->depth == DEL_TILDES) {
            // One "~" or two; the output wrote two, so one goes.
            uint32_t run = 0;
            while (run < 3 && q - run > s->doc && q[-1 - int(run)] == '~') run++;
            if (run != 1 && run != 2) return;
            q -= run;
            uint32_t back = w->position - u->out_pos;
            if (run == 1 && back <= w->used && w->buffer[w->used - back] == '~') {
                char* at = w->buffer + w->used - back;
                memmove(at, at + 1, back - 1);
                w->used--;
                w->position--;
                s->del_size[u->bracket] = 1;
                if (s->delim_end > u->out_pos) s->delim_end--;
            }
            continue;
        }
        if (u->depth == CODE_TICKS) {
            // Its content starts after the ticks and a space it may strip.
            if (q - s->doc >= 2 && q[-1] == ' ' && q[-2] == '`') q--;
            if (q == s->doc || q[-1] != '`') return;
            while (q > s->doc && q[-1] == '`') q--;
            continue;
        }
        uint32_t size = u->src_size;
        if (uint32_t(q - s->doc) < size) return;
        q -= size;
        if (u->depth == UINT32_MAX) {
            if (q[size - 1] != '[' || (size == 2 && q[0] != '!')) return;
            if (u->bracket < MD_LINK_DEPTH_MAX) s->bracket_src[u->bracket] = q + size - 1;
            continue;
        }
        char c = q[0];
        if ((c != '*' && c != '_') || q[size - 1] != c) return;
        uint32_t back = w->position - u->out_pos;
        if (back > w->used || c == s->delim_open[u->depth]) continue;
        for (uint32_t k = 0; k < size; k++) w->buffer[w->used - back + k] = c;
        s->delim_open[u->depth] = c;
    }
}

// A literal backslash that ended its line before blanks the output drops
// would make the line break a hard one: it is escaped.
void guard_trailing_backslash(MarkdownState* s) {
    Writer* w = &s->out;
    // A bare autolink's text is taken as written, its backslash included.
    if (w->position == s->autolink_end) return;
    uint32_t run = 0;
    while (run < w->used && w->buffer[w->used - 1 - run] == '\\') run++;
    if (run % 2) writer_byte(w, '\\');
}

// A link's or image's "[": its place in the source is read back at its
// first text, so that a reference link can find its label.
void open_bracket(MarkdownState* s, uint8_t size) {
    uint32_t i = s->bracket_depth++;
    if (i < MD_LINK_DEPTH_MAX) s->bracket_src[i] = nullptr;
    note_unresolved(s, UINT32_MAX, size, i);
}

// Where the closing bracket's "[" stood in the source, or null.
const char* close_bracket(MarkdownState* s) {
    if (!s->bracket_depth) return nullptr;
    uint32_t i = --s->bracket_depth;
    return i < MD_LINK_DEPTH_MAX ? s->bracket_src[i] : nullptr;
}

// A reference link stays one when its definition is written too.
void link_or_reference_tail(MarkdownState* s, const LinkDetail* d) {
    if (!md_ref_link_tail(s, d, close_bracket(s))) {
        link_tail(s, d);
        return;
    }
    if (d->attrs) md_attrs(s, d->attrs, d->attrs_size);
}

}  // namespace

int md_preserve_enter_span(MarkdownState* s, SpanType type, const void* detail) {
    Writer* w = &s->out;
    bool first = s->line_start == LS_FIRST;
    s->line_start = LS_NONE;
    md_resolve_pending(s, nullptr);
    // Only emphasis, strikethrough, brackets and a code span's ticks can be
    // walked back over from a text.
    if (type != SPAN_EM && type != SPAN_STRONG && type != SPAN_U && type != SPAN_A &&
        type != SPAN_IMG && type != SPAN_SPAN && type != SPAN_CODE && type != SPAN_DEL)
        s->unresolved_count = 0;
    // (Ticks matter only behind other openers, a link's "[" above all.)
    if (type == SPAN_CODE && s->unresolved_count) note_unresolved(s, CODE_TICKS, 0);
    layout_before_text(&s->layout);
    s->layout.line = LINE_OPEN;
    if (first) mark_paragraph(s);
    switch (type) {
        case SPAN_EM:
        case SPAN_STRONG:
        case SPAN_U:
            delim_open(s, type);
            break;
        case SPAN_DEL: {
            // "~~" until the source shows a single "~".
            uint32_t i = s->del_depth++;
            if (i < MD_DELIM_DEPTH_MAX) {
                s->del_size[i] = 2;
                note_unresolved(s, DEL_TILDES, 0, i);
            }
            writer_lit(w, "~~");
            break;
        }
        case SPAN_A: {
            const LinkDetail* d = detail_or_zero<LinkDetail>(detail);
            if (s->link_depth < MD_LINK_DEPTH_MAX)
                s->link_form[s->link_depth] = d->autolink ? LINK_ANGLE : LINK_INLINE;
            s->link_depth++;
            if (d->autolink) {
                s->in_autolink++;
                s->pending = PENDING_AUTOLINK;
                s->unresolved_count = 0;
            } else {
                open_bracket(s, 1);
                writer_byte(w, '[');
            }
            break;
        }
        case SPAN_IMG:
            open_bracket(s, 2);
            writer_lit(w, "![");
            break;
        case SPAN_SPAN:
            open_bracket(s, 1);
            writer_byte(w, '[');
            break;
        case SPAN_FOOTNOTE_REF: {
            const FootnoteRefDetail* d = detail_or_zero<FootnoteRefDetail>(detail);
            md_footnote_ref(w, d);
            // Content as text is: what follows it in the source comes later.
            if (d->label) md_note_source(s, d->label, d->label_size + 1);
            break;
        }
        case SPAN_WIKILINK: {
            const AttrString* t = &detail_or_zero<WikilinkDetail>(detail)->target;
            s->target.size = 0;
            // The target as written: entities as they stand; a "|" or "]"
            // in it was escaped.
            for (uint32_t k = 0; t->data && t->part_offsets[k] < t->size; k++) {
                uint32_t beg = t->part_offsets[k], end = t->part_offsets[k + 1];
                byte_buffer_append(&s->target, t->data + beg, end - beg);
            }
            s->pending = PENDING_WIKILINK;
            break;
        }
        case SPAN_CODE:
            md_code_span_open(s);
            break;
        case SPAN_MATH:
        case SPAN_MATH_DISPLAY:
            md_math_delimiter(w, type);
            break;
        case SPAN_COMPONENT: {
            writer_byte(w, ':');
            write_attr_string(w, &detail_or_zero<ComponentSpanDetail>(detail)->name, write_plain,
                              1);
            s->span_component_depth++;
            if (s->span_component_depth <= MD_COMPONENT_DEPTH_MAX)
                s->component_bracket[s->span_component_depth - 1] = 0;
            s->pending = PENDING_COMPONENT;
            break;
        }
    }
    return 0;
}

int md_preserve_leave_span(MarkdownState* s, SpanType type, const void* detail) {
    Writer* w = &s->out;
    s->unresolved_count = 0;
    // An empty component owes nothing yet; anything else writes its opener.
    if (type == SPAN_COMPONENT && s->pending == PENDING_COMPONENT)
        s->pending = PENDING_NONE;
    else
        md_resolve_pending(s, nullptr);
    switch (type) {
        case SPAN_EM:
        case SPAN_STRONG:
        case SPAN_U:
            delim_close(s, type);
            span_attrs(s, detail);
            break;
        case SPAN_DEL: {
            uint32_t i = s->del_depth ? --s->del_depth : 0;
            writer_put(w, "~~", i < MD_DELIM_DEPTH_MAX ? s->del_size[i] : 2);
            span_attrs(s, detail);
            break;
        }
        case SPAN_A: {
            s->link_depth--;
            uint8_t form = s->link_depth < MD_LINK_DEPTH_MAX ? s->link_form[s->link_depth]
                                                             : uint8_t(LINK_INLINE);
            const LinkDetail* d = detail_or_zero<LinkDetail>(detail);
            if (d->autolink && s->in_autolink) s->in_autolink--;
            if (form == LINK_ANGLE) writer_byte(w, '>');
            if (d->autolink) s->autolink_end = w->position;
            if (form == LINK_INLINE) link_or_reference_tail(s, d);
            break;
        }
        case SPAN_IMG:
            link_or_reference_tail(s, detail_or_zero<LinkDetail>(detail));
            break;
        case SPAN_SPAN:
            close_bracket(s);
            writer_byte(w, ']');
            span_attrs(s, detail);
            break;
        case SPAN_FOOTNOTE_REF:
            break;  // written whole at its enter
        case SPAN_WIKILINK:
            writer_lit(w, "]]");
            break;
        case SPAN_CODE:
            md_code_span(s);
            span_attrs(s, detail);
            break;
        case SPAN_MATH:
        case SPAN_MATH_DISPLAY:
            md_math_delimiter(w, type);
            break;
        case SPAN_COMPONENT: {
            const ComponentSpanDetail* d = detail_or_zero<ComponentSpanDetail>(detail);
            uint32_t depth = s->span_component_depth;
            bool bracket =
                depth > MD_COMPONENT_DEPTH_MAX || (depth && s->component_bracket[depth - 1]);
            if (depth) s->span_component_depth--;
            if (bracket)
                writer_byte(w, ']');
            else if (!d->attrs && !has_dash(&d->name))
                writer_lit(w, "[]");  // ":name" alone would be text
            if (d->attrs) md_attrs(s, d->attrs, d->attrs_size);
            break;
        }
    }
    return 0;
}

int md_preserve_text(MarkdownState* s, TextType type, const char* text, uint32_t n) {
    Layout* l = &s->layout;
    md_refs_at_text(s, text, n);
    if (s->item_pad_pending) md_item_padding(s, text);
    // Most texts are plain text or code in the middle of a line with
    // nothing owed.
    if (s->line_start == LS_NONE && !s->unresolved_count && s->pending == PENDING_NONE &&
        !s->para_mark_valid && l->line != LINE_EMPTY) {
        if (type == TEXT_NORMAL && !s->in_code_span) {
            md_note_source(s, text, n);
            md_preserved_text(s, text, n);
            l->line = LINE_OPEN;
            return 0;
        }
        if (type == TEXT_CODE && s->in_code_span) {
            md_note_source(s, text, n);
            if (md_in_doc(s, text)) s->text_end = text + n;
            byte_buffer_append(&s->code, text, n);
            return 0;
        }
    }
    bool first = s->line_start == LS_FIRST;
    if (s->line_start == LS_BREAK) {
        // A continuation line that would start a block where the output
        // puts it (the source indented it, or left it lazily outside its
        // containers) is indented four columns: still continuation text.
        if ((type == TEXT_HTML || (type == TEXT_NORMAL && !is_escape(s, text, n))) &&
            md_in_doc(s, text))
            keep_continuation(s, line_start_hazard(s, text, false));
        s->line_start = LS_NONE;
    }
    if (type != TEXT_NORMAL) s->line_start = LS_NONE;
    if (s->unresolved_count) {
        bool at_text =
            type == TEXT_NORMAL || type == TEXT_ENTITY || type == TEXT_HTML || type == TEXT_CODE;
        resolve_openers(s, at_text ? text : nullptr);
    }
    md_resolve_pending(s, type == TEXT_BR || type == TEXT_SOFTBR ? nullptr : text);
    layout_before_text(l);
    if (first) mark_paragraph(s);
    if (s->para_mark_valid && md_in_doc(s, text)) {
        s->para_mark_valid = 0;
        uint32_t before = s->out.position;
        if (md_refs_before_paragraph(s, text, s->para_mark)) {
            uint32_t added = s->out.position - before;
            if (s->delim_end >= s->para_mark) s->delim_end += added;
            // The text's line now continues the definitions' paragraph:
            // one that would start a block there is indented instead.
            if (before == s->para_mark && (type == TEXT_NORMAL || type == TEXT_HTML) &&
                !(type == TEXT_NORMAL && is_escape(s, text, n)) &&
                keep_continuation(s, line_start_hazard(s, text, false)))
                s->line_start = LS_NONE;
        }
    }
    md_note_source(s, text, n);
    switch (type) {
        case TEXT_NULLCHAR:
            // The byte as written: a U+FFFD in its place would read back
            // differently next to delimiters.
            if (s->in_code_span)
                byte_buffer_append(&s->code, "", 1);
            else
                writer_byte(&s->out, '\0');
            break;
        case TEXT_BR:
            md_hard_break(s);
            layout_break(l);
            s->line_start = LS_BREAK;
            return 0;
        case TEXT_SOFTBR:
            if (s->in_code_span) {
                byte_buffer_append(&s->code, " ", 1);
                break;
            }
            guard_trailing_backslash(s);
            layout_break(l);
            s->line_start = LS_BREAK;
            return 0;
        case TEXT_CODE:
            if (md_in_doc(s, text)) s->text_end = text + n;
            if (s->in_code_span)
                byte_buffer_append(&s->code, text, n);
            else
                writer_put(&s->out, text, n);
            break;
        case TEXT_HTML:
            if (md_in_doc(s, text)) s->text_end = text + n;
            // Raw HTML over several lines: each goes behind the prefix.
            if (n == 1 && text[0] == '\n') {
                layout_break(l);
                s->line_start = LS_BREAK;
                return 0;
            }
            writer_put(&s->out, text, n);
            break;
        case TEXT_ENTITY:
        case TEXT_MATH:
            if (md_in_doc(s, text)) s->text_end = text + n;
            writer_put(&s->out, text, n);
            break;
        default:
            if (s->in_code_span)
                byte_buffer_append(&s->code, text, n);
            else
                md_preserved_text(s, text, n);
            break;
    }
    l->line = LINE_OPEN;
    return 0;
}

void md_preserved_text(MarkdownState* s, const char* text, uint32_t n) {
    bool source = md_in_doc(s, text);
    if (source) s->text_end = text + n;
    Writer* w = &s->out;
    if (s->in_autolink) {
        writer_put(w, text, n);
        return;
    }
    if (is_escape(s, text, n)) {
        s->line_start = LS_NONE;
        s->escaped_at = text;
        if (s->escape_at == text) s->escape_at = nullptr;
        char pair[2] = {'\\', text[0]};
        writer_put(w, pair, 2);
        return;
    }
    if (s->line_start == LS_FIRST && source) s->escape_at = line_start_hazard(s, text, true);
    s->line_start = LS_NONE;
    write_escaping_at(s, text, n);
}

void md_hard_break(MarkdownState* s) {
    const char* p = s->text_end;
    if (p && md_in_doc(s, p)) {
        const char* end = s->doc + s->doc_size;
        const char* nl = static_cast<const char*>(memchr(p, '\n', size_t(end - p)));
        if (!nl) nl = end;
        // A carriage return alone ends the line too.
        const char* cr = static_cast<const char*>(memchr(p, '\r', size_t(nl - p)));
        if (cr) nl = cr;
        if (nl > p && nl[-1] == ' ') {
            writer_lit(&s->out, "  ");
            return;
        }
    }
    writer_byte(&s->out, '\\');
}

void md_resolve_pending(MarkdownState* s, const char* text) {
    PendingOpen pending = s->pending;
    if (pending == PENDING_NONE) return;
    s->pending = PENDING_NONE;
    Writer* w = &s->out;
    bool source = md_in_doc(s, text);
    switch (pending) {
        case PENDING_AUTOLINK:
            // A bare URL stays bare; without the source, angle brackets
            // are the form that always reads back as a link.
            // (A "<" that was text of its own leaves a bare link after it.)
            if (!source || (text > s->doc && text[-1] == '<' && s->text_end != text)) {
                writer_byte(w, '<');
            } else if (s->link_depth && s->link_depth <= MD_LINK_DEPTH_MAX) {
                s->link_form[s->link_depth - 1] = LINK_BARE;
            }
            break;
        case PENDING_WIKILINK:
            writer_lit(w, "[[");
            // "[[target]]" when the text is the target as written.
            if (!(source && text - s->doc >= 2 && text[-1] == '[' && text[-2] == '[')) {
                writer_put(w, s->target.data, s->target.size);
                writer_byte(w, '|');
            }
            break;
        case PENDING_COMPONENT:
            writer_byte(w, '[');
            if (s->span_component_depth && s->span_component_depth <= MD_COMPONENT_DEPTH_MAX)
                s->component_bracket[s->span_component_depth - 1] = 1;
            break;
        default:
            break;
    }
}

void md_attr_escaped(MarkdownState* s, const AttrString* str, char close) {
    char a = close == '>' ? '<' : close == ')' ? '(' : close;
    Writer* w = &s->out;
    if (!str->data || !str->size) return;
    if (!str->part_types || !str->part_offsets) {
        write_link_piece(w, str->data, str->size, a, close);
        return;
    }
    // Entity parts and NUL bytes as written, the rest escaped.
    for (uint32_t i = 0; str->part_offsets[i] < str->size; i++) {
        uint32_t beg = str->part_offsets[i], end = str->part_offsets[i + 1];
        if (end > str->size) end = str->size;
        if (end < beg) end = beg;
        if (str->part_types[i] == TEXT_NORMAL)
            write_link_piece(w, str->data + beg, end - beg, a, close);
        else
            writer_put(w, str->data + beg, end - beg);
    }
}

uint32_t md_frontmatter_source(MarkdownState* s) {
    const char* p = s->doc;
    uint32_t n = s->doc_size;
    if (!p) return 0;
    uint32_t first = fence_line(p, n);
    if (!first) return 0;
    uint32_t i = first;
    while (i < n) {
        uint32_t closer = fence_line(p + i, n - i);
        if (closer) {
            i += closer;
            break;
        }
        const char* nl = static_cast<const char*>(memchr(p + i, '\n', n - i));
        i = nl ? uint32_t(nl - p) + 1 : n;
    }
    writer_put(&s->out, p, i);
    if (i && p[i - 1] != '\n' && p[i - 1] != '\r') writer_byte(&s->out, '\n');
    return i;
}

void md_attrs(MarkdownState* s, const char* attrs, uint32_t size) {
    writer_byte(&s->out, '{');
    writer_put(&s->out, attrs, size);
    writer_byte(&s->out, '}');
}

namespace {

// Whether the line holding `text` opens the document or follows a blank line.
bool follows_blank_line(const MarkdownState* s, const char* text) {
    const char* q = text;
    while (q > s->doc && q[-1] != '\n' && q[-1] != '\r') q--;
    if (q > s->doc && q[-1] == '\n') q--;
    if (q > s->doc && q[-1] == '\r') q--;
    while (q > s->doc && (q[-1] == ' ' || q[-1] == '\t')) q--;
    return q == s->doc || q[-1] == '\n' || q[-1] == '\r';
}

}  // namespace

int md_preserve_text_cb(TextType type, const char* text, unsigned size, void* userdata) {
    MarkdownState* s = static_cast<MarkdownState*>(userdata);
    if (s->frontmatter_hidden) return 0;
    if (s->in_code_block) {
        md_verbatim_text(s, text, size);
        return 0;
    }
    // A line after a soft break that opens with a letter starts no block;
    // nor does a paragraph's, and after a blank line it gave up no
    // definitions.
    if (s->line_start != LS_NONE && type == TEXT_NORMAL && size &&
        (is_ascii_alpha(uint8_t(text[0])) || uint8_t(text[0]) >= 0x80) && md_in_doc(s, text) &&
        (s->line_start == LS_BREAK || follows_blank_line(s, text)))
        s->line_start = LS_NONE;
    // Most texts are plain text or code in the middle of a line, with
    // nothing owed and no definitions ahead: taken as they stand.
    if (s->line_start == LS_NONE && !s->unresolved_count && s->pending == PENDING_NONE &&
        !s->para_mark_valid && s->layout.line != LINE_EMPTY && !s->item_pad_pending &&
        uintptr_t(text) + size <= s->chunk_from && md_in_doc(s, text)) {
        if (type == TEXT_CODE && s->in_code_span) {
            if (text + size > s->src_done) s->src_done = text + size;
            s->text_end = text + size;
            byte_buffer_append(&s->code, text, size);
            return 0;
        }
        if (type == TEXT_NORMAL && size > 1 && !s->in_code_span && !s->in_autolink && !s->in_cell &&
            !s->escape_at && !memchr(text, '`', size)) {
            if (text + size > s->src_done) s->src_done = text + size;
            s->text_end = text + size;
            if (!writer_put_short(&s->out, text, size)) writer_put(&s->out, text, size);
            s->layout.line = LINE_OPEN;
            return 0;
        }
    }
    return md_preserve_text(s, type, text, size);
}

int md_preserve_enter_span_cb(SpanType type, const void* detail, void* userdata) {
    return md_preserve_enter_span(static_cast<MarkdownState*>(userdata), type, detail);
}

int md_preserve_leave_span_cb(SpanType type, const void* detail, void* userdata) {
    return md_preserve_leave_span(static_cast<MarkdownState*>(userdata), type, detail);
}
