// AST JSON: the document envelope, each node as [tag, props, ...content],
// the props of every element kind and attrs_to_props.
#include <cstring>

#include "render/ast/ast_internal.h"
#include "render/common/attrs.h"
#include "render/common/frontmatter.h"
#include "render/common/json.h"

namespace {

struct TagName {
    AstTag tag;  // the entry's own index, checked below
    const char* name;
    uint32_t size;
};

#define TAG_ENTRY(tag, text) \
    { tag, text, sizeof text - 1 }
constexpr TagName TAG_NAMES[TAG_COUNT] = {
    TAG_ENTRY(TAG_NONE, ""),
    TAG_ENTRY(TAG_BLOCKQUOTE, "blockquote"),
    TAG_ENTRY(TAG_UL, "ul"),
    TAG_ENTRY(TAG_OL, "ol"),
    TAG_ENTRY(TAG_LI, "li"),
    TAG_ENTRY(TAG_HR, "hr"),
    TAG_ENTRY(TAG_H1, "h1"),
    TAG_ENTRY(TAG_H2, "h2"),
    TAG_ENTRY(TAG_H3, "h3"),
    TAG_ENTRY(TAG_H4, "h4"),
    TAG_ENTRY(TAG_H5, "h5"),
    TAG_ENTRY(TAG_H6, "h6"),
    TAG_ENTRY(TAG_PRE, "pre"),
    TAG_ENTRY(TAG_HTML_BLOCK, "html_block"),
    TAG_ENTRY(TAG_P, "p"),
    TAG_ENTRY(TAG_TABLE, "table"),
    TAG_ENTRY(TAG_THEAD, "thead"),
    TAG_ENTRY(TAG_TBODY, "tbody"),
    TAG_ENTRY(TAG_TR, "tr"),
    TAG_ENTRY(TAG_TH, "th"),
    TAG_ENTRY(TAG_TD, "td"),
    TAG_ENTRY(TAG_FRONTMATTER, "frontmatter"),
    TAG_ENTRY(TAG_COMPONENT, ""),
    TAG_ENTRY(TAG_TEMPLATE, "template"),
    TAG_ENTRY(TAG_ALERT, "alert"),
    TAG_ENTRY(TAG_EM, "em"),
    TAG_ENTRY(TAG_STRONG, "strong"),
    TAG_ENTRY(TAG_A, "a"),
    TAG_ENTRY(TAG_IMG, "img"),
    TAG_ENTRY(TAG_CODE, "code"),
    TAG_ENTRY(TAG_DEL, "del"),
    TAG_ENTRY(TAG_MATH, "math"),
    TAG_ENTRY(TAG_MATH_DISPLAY, "math-display"),
    TAG_ENTRY(TAG_WIKILINK, "wikilink"),
    TAG_ENTRY(TAG_U, "u"),
    TAG_ENTRY(TAG_SPAN, "span"),
    TAG_ENTRY(TAG_BR, "br"),
    TAG_ENTRY(TAG_HTML_INLINE, "html_inline"),
    TAG_ENTRY(TAG_COMMENT, ""),
    TAG_ENTRY(TAG_FOOTNOTES, "footnotes"),
    TAG_ENTRY(TAG_FOOTNOTE, "footnote"),
    TAG_ENTRY(TAG_FOOTNOTE_REF, "footnote_ref"),
};
#undef TAG_ENTRY

// Runs at compile time. A tag added to AstTag without a row at the same position shifts the later
// rows and fails the build. A row missing at the end is zero-filled, so its tag is TAG_NONE, which
// differs from its index and fails as well.
constexpr bool tag_names_in_order() {
    for (uint32_t t = 0; t < TAG_COUNT; t++)
        if (TAG_NAMES[t].tag != t) return false;
    return true;
}
static_assert(tag_names_in_order(), "TAG_NAMES is indexed by AstTag");

// A tag name: a constant that needs no escaping.
void tag_value(JsonWriter* j, AstTag tag) {
    // The string goes straight to the writer, past the JSON value functions, so the separator has
    // to be requested first.
    json_separator(j);
    writer_byte(j->out, '"');
    writer_put(j->out, TAG_NAMES[tag].name, TAG_NAMES[tag].size);
    writer_byte(j->out, '"');
}

// For strings that copy_attr already decoded while the tree was built, and for alt text; here they
// are only escaped.
template <size_t N>
void text_prop(JsonWriter* j, const char (&key)[N], const AstText& v) {
    json_key_lit(j, key);
    json_value_string(j, v.data, v.size);
}

// For bytes the tree holds as written in the source: labels, code meta, attribute values. Entities
// are decoded during the escaping, so a string that is decoded already must not come here: a
// source "&amp;lt;" is held as "&lt;" after copy_attr and would turn into "<".
void decoded_string(JsonWriter* j, const char* bytes, uint32_t n) {
    json_separator(j);
    writer_byte(j->out, '"');
    json_escape_decoded(j->out, bytes, n);
    writer_byte(j->out, '"');
}

// A node's detail values, or zeros when it has none.
const AstExtra& extra(const AstNode* n) {
    // Callers can read sizes and counts without a null test, since 0 means absent there. Where 0
    // is a real value, as with a list's start, they have to test n->extra themselves.
    static constexpr AstExtra zero = {};
    return n->extra ? *n->extra : zero;
}

// Accepts null, so that a first_child can be passed unchecked.
bool is_frontmatter(const AstNode* n) {
    return n && n->kind == NODE_ELEMENT && n->tag == TAG_FRONTMATTER;
}

// Props of an attribute block, when it yields any.
void attrs_props(JsonWriter* j, const AstNode* n) {
    const AstExtra& x = extra(n);
    // A heading whose id was written already (a prefixed one) skips the block's.
    bool heading = n->tag >= TAG_H1 && n->tag <= TAG_H6;
    if (x.attrs.size > 0)
        attrs_to_props(j, x.attrs.data, x.attrs.size, heading && x.str[STR_ID].size > 0);
}

// "00" to "99", for writing numbers two digits a step.
struct DigitPairs {
    char of[200];
};

constexpr DigitPairs make_digit_pairs() {
    DigitPairs t = {};
    for (int i = 0; i < 100; i++) {
        t.of[2 * i] = char('0' + i / 10);
        t.of[2 * i + 1] = char('0' + i % 10);
    }
    return t;
}

constexpr DigitPairs DIGIT_PAIRS = make_digit_pairs();

// Writes v in decimal at out (ten bytes at most), from its last digit
// back; returns the end.
[[gnu::always_inline]] inline char* put_u32(char* out, uint32_t v) {
    // Columns are mostly below 100: one or two bytes without counting.
    if (v < 10) {
        *out = char('0' + v);
        return out + 1;
    }
    if (v < 100) {
        memcpy(out, DIGIT_PAIRS.of + 2 * v, 2);
        return out + 2;
    }
    uint32_t digits = v < 1000 ? 3 : v < 10000 ? 4 : v < 100000 ? 5 : v < 1000000 ? 6 : 7;
    for (uint32_t bound = 10000000; digits < 10 && v >= bound; bound *= 10) digits++;
    char* end = out + digits;
    char* p = end;
    while (v >= 100) {
        p -= 2;
        memcpy(p, DIGIT_PAIRS.of + 2 * (v % 100), 2);
        v /= 100;
    }
    if (v >= 10)
        memcpy(p - 2, DIGIT_PAIRS.of + 2 * v, 2);
    else
        p[-1] = char('0' + v);
    return end;
}

// A line number and its decimal digits, kept for the next node: nodes in a
// row mostly start and end on the same few lines.
struct LineDigits {
    uint32_t value;  // 0: none yet (lines count from 1)
    uint32_t size;
    char digits[16];  // the digits, then padding copied along with them
};

// What writing the tree needs besides the JSON writer.
struct TreeOut {
    const RenderHooks* hooks;
    SourceLines* lines;  // positions are written: the parsed text's lines
    LineDigits start;    // the last start line written
    LineDigits end;      // the last end line written
};

// Writes line number v at out, from a kept copy when one holds it (16
// bytes may be written); returns the end.
[[gnu::always_inline]] inline char* put_line(char* out, uint32_t v, LineDigits* kept,
                                             const LineDigits* other) {
    if (v == kept->value) {
        memcpy(out, kept->digits, sizeof kept->digits);
        return out + kept->size;
    }
    if (v == other->value) {
        *kept = *other;
        memcpy(out, kept->digits, sizeof kept->digits);
        return out + kept->size;
    }
    char* end = put_u32(kept->digits, v);
    kept->value = v;
    kept->size = uint32_t(end - kept->digits);
    memcpy(out, kept->digits, sizeof kept->digits);
    return out + kept->size;
}

// '"pos":[l,c,l,c]' in one piece, straight into the writer's buffer when it
// has the room.
[[gnu::noinline]] void write_pos(JsonWriter* j, TreeOut* o, const AstNode* n) {
    uint32_t v[4];
    SourceLines* lines = o->lines;
    const uint32_t beg = n->pos_beg, end = n->pos_end - 1;
    const uint32_t line = lines->hint, line_start = lines->starts[line];
    // Most spans lie on the line the last one started on: with that line
    // all ASCII, the columns are byte counts.
    if (line_start <= beg && beg < end && end <= lines->starts[line + 1] && lines->wide &&
        !lines->wide[line]) {
        v[0] = v[2] = line + 1;
        v[1] = beg - line_start + 1;
        v[3] = end - line_start;
    } else {
        source_span(lines, beg, end, v);
    }
    constexpr char KEY[] = "\"pos\":[";
    // Four numbers of ten digits at most and their separators, and the
    // padding a kept line number is copied with.
    char buf[sizeof KEY - 1 + 4 * 11 + sizeof(LineDigits::digits)];
    Writer* w = j->out;
    json_separator(j);
    const bool direct = WRITER_BUFFER_SIZE - w->used >= sizeof buf;
    char* start = direct ? w->buffer + w->used : buf;
    char* out = start;
    memcpy(out, KEY, sizeof KEY - 1);
    out += sizeof KEY - 1;
    out = put_line(out, v[0], &o->start, &o->end);
    *out++ = ',';
    out = put_u32(out, v[1]);
    *out++ = ',';
    out = put_line(out, v[2], &o->end, &o->start);
    *out++ = ',';
    out = put_u32(out, v[3]);
    *out++ = ']';
    const uint32_t size = uint32_t(out - start);
    if (direct) {
        w->used += size;
        w->position += size;
    } else {
        writer_put(w, buf, size);
    }
}

void write_props(JsonWriter* j, const AstNode* n, TreeOut* o) {
    const RenderHooks* hooks = o->hooks;
    json_begin_object(j);
    const AstExtra& x = extra(n);
    switch (n->tag) {
        case TAG_COMPONENT: {
            const AstNode* first = n->first_child;
            if (is_frontmatter(first) && first->text.size > 0)
                frontmatter_to_json(j, first->text.data, first->text.size);
            if (x.str[STR_LABEL].size > 0) {
                json_key_lit(j, "title");
                decoded_string(j, x.str[STR_LABEL].data, x.str[STR_LABEL].size);
            }
            break;
        }
        case TAG_LI:
            if (n->task) {
                json_key_lit(j, "task");
                json_value_bool(j, true);
                json_key_lit(j, "checked");
                json_value_bool(j, n->checked);
            }
            break;
        case TAG_OL:
            if (n->extra && x.start != 1) {  // no extra: the list starts at 1
                json_key_lit(j, "start");
                json_value_u32(j, x.start);
            }
            break;
        case TAG_PRE:
            if (x.str[STR_LANGUAGE].size > 0) text_prop(j, "language", x.str[STR_LANGUAGE]);
            if (x.str[STR_FILENAME].size > 0) text_prop(j, "filename", x.str[STR_FILENAME]);
            if (x.highlight_count > 0) {
                json_key_lit(j, "highlights");
                json_begin_array(j);
                for (uint32_t i = 0; i < x.highlight_count; i++) json_value_u32(j, x.highlights[i]);
                json_end_array(j);
            }
            if (x.str[STR_META].size > 0) {
                json_key_lit(j, "meta");
                decoded_string(j, x.str[STR_META].data, x.str[STR_META].size);
            }
            break;
        case TAG_A:
            if (n->has_href) text_prop(j, "href", x.str[STR_HREF]);
            if (x.str[STR_TITLE].size > 0) text_prop(j, "title", x.str[STR_TITLE]);
            if (n->external && hooks) {
                if (hooks->link_target.size) {
                    json_key_lit(j, "target");
                    json_value_string(j, hooks->link_target.data, hooks->link_target.size);
                }
                if (hooks->link_rel.size) {
                    json_key_lit(j, "rel");
                    json_value_string(j, hooks->link_rel.data, hooks->link_rel.size);
                }
            }
            break;
        case TAG_TH:
        case TAG_TD:
            if (n->align == ALIGN_LEFT || n->align == ALIGN_CENTER || n->align == ALIGN_RIGHT) {
                json_key_lit(j, "align");
                if (n->align == ALIGN_LEFT)
                    json_value_raw(j, "\"left\"", 6);
                else if (n->align == ALIGN_CENTER)
                    json_value_raw(j, "\"center\"", 8);
                else
                    json_value_raw(j, "\"right\"", 7);
            }
            break;
        case TAG_IMG:
            if (n->has_href) text_prop(j, "src", x.str[STR_HREF]);
            if (n->text.size > 0) text_prop(j, "alt", n->text);
            if (x.str[STR_TITLE].size > 0) text_prop(j, "title", x.str[STR_TITLE]);
            break;
        case TAG_WIKILINK:
            if (n->has_str0) text_prop(j, "target", x.str[STR_TARGET]);
            break;
        case TAG_TEMPLATE:
            if (n->has_str0) text_prop(j, "name", x.str[STR_NAME]);
            break;
        case TAG_ALERT:
            if (n->has_str0) text_prop(j, "type", x.str[STR_TYPE]);
            break;
        case TAG_FRONTMATTER:
            if (n->text.size > 0) frontmatter_to_json(j, n->text.data, n->text.size);
            break;
        case TAG_FOOTNOTE:
        case TAG_FOOTNOTE_REF:
            json_key_lit(j, "number");
            json_value_u32(j, x.number);
            text_prop(j, "label", x.str[STR_FOOTNOTE_LABEL]);
            if (n->tag == TAG_FOOTNOTE)
                json_key_lit(j, "refs");
            else
                json_key_lit(j, "ref");
            json_value_u32(j, x.count);
            break;
        case TAG_H1:
        case TAG_H2:
        case TAG_H3:
        case TAG_H4:
        case TAG_H5:
        case TAG_H6:
            if (x.str[STR_ID].size > 0 && x.id_is_slug) {
                // Letters, digits, '-' and '_' only: written as they are.
                json_key_lit(j, "id");
                json_separator(j);
                writer_byte(j->out, '"');
                writer_put(j->out, x.str[STR_ID].data, x.str[STR_ID].size);
                writer_byte(j->out, '"');
            } else if (x.str[STR_ID].size > 0) {
                text_prop(j, "id", x.str[STR_ID]);
            }
            break;
        default:
            break;
    }
    attrs_props(j, n);
    if (n->pos_end && o->lines) write_pos(j, o, n);
    json_end_object(j);
}

void write_node(JsonWriter* j, const AstNode* n, TreeOut* o);

// Children in order; `skip` (a component's or the document's own front
// matter) is left out.
void write_children(JsonWriter* j, const AstNode* n, const AstNode* skip, TreeOut* o) {
    for (const AstNode* c = n->first_child; c; c = c->next)
        if (c != skip) write_node(j, c, o);
}

// Recursion depth is bounded: at most AST_MAX_OPEN elements were open at
// once while the tree was built, so no path is longer.
void write_node(JsonWriter* j, const AstNode* n, TreeOut* o) {
    if (n->kind == NODE_TEXT) {
        json_value_string(j, n->text.data, n->text.size);
        return;
    }
    json_begin_array(j);
    if (n->tag == TAG_COMMENT) {
        json_value_null(j);
        json_begin_object(j);
        json_end_object(j);
        if (n->text.size > 0) json_value_string(j, n->text.data, n->text.size);
        json_end_array(j);
        return;
    }
    const AstExtra& x = extra(n);
    if (n->tag == TAG_COMPONENT)
        json_value_string(j, x.str[STR_NAME].data, x.str[STR_NAME].size);
    else
        tag_value(j, AstTag(n->tag));
    write_props(j, n, o);
    switch (n->tag) {
        case TAG_COMPONENT:
            write_children(j, n, is_frontmatter(n->first_child) ? n->first_child : nullptr, o);
            break;
        case TAG_PRE:
            json_begin_array(j);
            json_value_raw(j, "\"code\"", 6);
            json_begin_object(j);
            if (x.str[STR_LANGUAGE].size > 0) {
                json_key_lit(j, "class");
                json_separator(j);
                writer_lit(j->out, "\"language-");
                json_escape(j->out, x.str[STR_LANGUAGE].data, x.str[STR_LANGUAGE].size);
                writer_byte(j->out, '"');
            }
            json_end_object(j);
            json_value_string(j, n->text.data, n->text.size);
            json_end_array(j);
            break;
        case TAG_HTML_BLOCK:
        case TAG_HTML_INLINE:
        case TAG_FRONTMATTER:
        case TAG_CODE:
        case TAG_MATH:
        case TAG_MATH_DISPLAY:
            if (n->text.size > 0) json_value_string(j, n->text.data, n->text.size);
            break;
        case TAG_IMG:
            break;  // the alt text is a prop
        default:
            write_children(j, n, nullptr, o);
            break;
    }
    json_end_array(j);
}

}  // namespace

// The name is a constant and needs no freeing. `tag` indexes the table unchecked, so it must be
// below TAG_COUNT.
const char* ast_tag_name(AstTag tag, uint32_t* size) {
    *size = TAG_NAMES[tag].size;
    return TAG_NAMES[tag].name;
}

int attrs_to_props(JsonWriter* j, const char* text, uint32_t size, bool skip_id) {
    AttrSet set;
    parse_attributes(text, size, &set);
    int n = 0;
    if (set.id_size > 0 && !skip_id) {
        json_key_lit(j, "id");
        decoded_string(j, set.id, set.id_size);
        n++;
    }
    for (int i = 0; i < set.entry_count; i++) {
        const AttrEntry& e = set.entries[i];
        switch (e.kind) {
            case ATTR_VALUE:
                json_separator(j);
                writer_byte(j->out, '"');
                json_escape_decoded(j->out, e.key, e.key_size);
                writer_lit(j->out, "\":");
                j->after_key = 1;
                decoded_string(j, e.value, e.value_size);
                break;
            case ATTR_FLAG:
                json_key_prefixed(j, ':', e.key, e.key_size, 1);
                json_value_raw(j, "\"true\"", 6);
                break;
            case ATTR_BOUND:
                // A bound value is JSON text; anything else becomes a string.
                json_key_prefixed(j, ':', e.key, e.key_size, 1);
                if (json_is_value(e.value, e.value_size))
                    json_value_raw(j, e.value, e.value_size);
                else
                    decoded_string(j, e.value, e.value_size);
                break;
        }
        n++;
    }
    if (set.class_size > 0) {
        json_key_lit(j, "class");
        decoded_string(j, set.class_text, set.class_size);
        n++;
    }
    return n;
}

void ast_write_document(Writer* w, const AstNode* root, const RenderHooks* hooks,
                        SourceLines* lines) {
    TreeOut o = {hooks, lines, {}, {}};
    JsonWriter j;
    json_init(&j, w);
    json_begin_object(&j);
    json_key_lit(&j, "nodes");
    json_begin_array(&j);
    const AstNode* frontmatter = nullptr;
    if (root) {
        for (const AstNode* c = root->first_child; c && !frontmatter; c = c->next)
            if (is_frontmatter(c)) frontmatter = c;
        write_children(&j, root, frontmatter, &o);
    }
    json_end_array(&j);
    json_key_lit(&j, "frontmatter");
    json_begin_object(&j);
    if (frontmatter && frontmatter->text.size > 0)
        frontmatter_to_json(&j, frontmatter->text.data, frontmatter->text.size);
    json_end_object(&j);
    json_key_lit(&j, "meta");
    json_begin_object(&j);
    json_end_object(&j);
    json_end_object(&j);
    writer_byte(w, '\n');
}
