// HTML renderer span and text callbacks: inline tags, image alt-text mode,
// entities and the diversion of front matter text.
#include "render/common/attrs.h"
#include "render/common/escape.h"
#include "render/common/html_safety.h"
#include "render/html/html.h"
#include "render/html/html_internal.h"

namespace {

const char REPLACEMENT[] = "\xEF\xBF\xBD";  // U+FFFD

const LinkDetail* link_detail(const void* detail) {
    static constexpr LinkDetail zero = {};
    return detail ? static_cast<const LinkDetail*>(detail) : &zero;
}

bool safe_mode(const HtmlState* s) {
    return (s->flags & HTML_SAFE) != 0;
}

constexpr uint32_t SPAN_TYPE_COUNT = SPAN_SPAN + 1;

struct SpanTags {
    FixedTag of[SPAN_TYPE_COUNT];
};

// The tags of the spans that always write the same text on enter (without
// an attribute block) or on leave; size 0 for the others.
constexpr SpanTags make_span_tags(bool leave) {
    SpanTags t = {};
    for (uint32_t type = 0; type < SPAN_TYPE_COUNT; type++) {
        const char* text = "";
        switch (type) {
            case SPAN_EM:
                text = leave ? "</em>" : "<em>";
                break;
            case SPAN_STRONG:
                text = leave ? "</strong>" : "<strong>";
                break;
            case SPAN_A:
                text = leave ? "</a>" : "";
                break;
            case SPAN_CODE:
                text = leave ? "</code>" : "<code>";
                break;
            case SPAN_DEL:
                text = leave ? "</del>" : "<del>";
                break;
            case SPAN_MATH:
                text = leave ? "</x-equation>" : "<x-equation>";
                break;
            case SPAN_MATH_DISPLAY:
                text = leave ? "</x-equation>" : "";
                break;
            case SPAN_WIKILINK:
                text = leave ? "</x-wikilink>" : "";
                break;
            case SPAN_U:
                text = leave ? "</u>" : "<u>";
                break;
            case SPAN_SPAN:
                text = leave ? "</span>" : "<span>";
                break;
            default:
                break;  // SPAN_IMG, SPAN_COMPONENT
        }
        t.of[type] = fixed_tag(text);
    }
    return t;
}

constexpr SpanTags SPAN_OPEN_TAGS = make_span_tags(false);
constexpr SpanTags SPAN_CLOSE_TAGS = make_span_tags(true);

bool has_attrs(const void* detail) {
    const AttrsDetail* d = static_cast<const AttrsDetail*>(detail);
    return d && d->attrs && d->attrs_size;
}

// The span's fixed open tag ("<tag>"), or "<tag", the attribute block and
// ">" when the span has one.
void write_simple_open(HtmlState* s, SpanType type, const void* detail) {
    Writer* w = &s->out;
    const FixedTag& open = SPAN_OPEN_TAGS.of[type];
    if (!has_attrs(detail)) {
        writer_put(w, open.text, open.size);
        return;
    }
    const AttrsDetail* d = static_cast<const AttrsDetail*>(detail);
    writer_put(w, open.text, open.size - 1);
    render_attributes(w, d->attrs, d->attrs_size, nullptr, safe_mode(s));
    writer_byte(w, '>');
}

// A destination (or wiki-link target) through `escaper`; in safe mode empty
// unless its scheme is allowed for `kind`. With hooks, through the rewrite
// hook first (-1 when it failed).
int write_destination(HtmlState* s, const AttrString* url, EscapeFn escaper, ValueKind kind,
                      UrlKind url_kind) {
    if (s->hooks) return html_hook_destination(s, url, url_kind, escaper, kind);
    if (safe_mode(s))
        html_safe_value(s, url, escaper == escape_url ? escape_url_value : escape_html_value, kind);
    else
        html_attr_string(s, url, escaper);
    return 0;
}

// Closes the value just written, then the title and the attribute block of
// a link or image. The block cannot repeat the element's own attributes
// (href, or src and alt, and title); their names are hashed only when
// there is a block.
void write_title_and_attrs(HtmlState* s, const LinkDetail* d, bool image) {
    Writer* w = &s->out;
    if (d->title.data) {
        writer_lit(w, "\" title=\"");
        if (safe_mode(s))
            html_safe_value(s, &d->title, escape_html_value, VALUE_TEXT);
        else
            html_attr_string(s, &d->title, escape_html);
    }
    writer_byte(w, '"');
    AttrNames names;
    names.count = 0;
    if (!image && s->hooks) {
        attr_names_add(&names, "href", 4);
        if (d->title.data) attr_names_add(&names, "title", 5);
        html_external_link_attrs(s, &names);
    }
    if (!d->attrs || !d->attrs_size) return;
    if (image) {
        attr_names_add(&names, "src", 3);
        attr_names_add(&names, "alt", 3);
    } else {
        attr_names_add(&names, "href", 4);
    }
    if (d->title.data) attr_names_add(&names, "title", 5);
    render_attributes(w, d->attrs, d->attrs_size, &names, safe_mode(s));
}

void write_component_open(HtmlState* s, const ComponentSpanDetail* d) {
    Writer* w = &s->out;
    AttrNames names;
    names.count = 0;
    writer_byte(w, '<');
    if (html_component_is_element(s, &d->name)) {
        html_attr_string(s, &d->name, escape_html);
    } else {
        writer_lit(w, "span data-component=\"");
        html_attr_string(s, &d->name, escape_html);
        writer_byte(w, '"');
        attr_names_add(&names, "data-component", 14);
    }
    if (d->attrs && d->attrs_size)
        render_attributes(w, d->attrs, d->attrs_size, &names, safe_mode(s));
    writer_byte(w, '>');
}

// Safe mode diverts an image's alt text into a buffer until the image ends,
// because a breakout sequence in it can only be judged whole.
void alt_begin(HtmlState* s) {
    Writer* w = &s->out;
    writer_flush(w);
    s->alt_output = w->output;
    s->alt_userdata = w->userdata;
    s->alt_position = w->position;
    s->alt.size = 0;
    w->output = byte_buffer_output;
    w->userdata = &s->alt;
    s->alt_open = 1;
}

// Appends front matter text to the buffer that wants it, or drops it.
void divert_frontmatter(HtmlState* s, const char* text, uint32_t size) {
    if (s->props_pending)
        byte_buffer_append(&s->props, text, size);
    else if ((s->flags & HTML_FULL_DOCUMENT) && s->component_depth == 0)
        byte_buffer_append(&s->frontmatter, text, size);
}

}  // namespace

void html_alt_end(HtmlState* s, int keep) {
    Writer* w = &s->out;
    writer_flush(w);
    w->output = s->alt_output;
    w->userdata = s->alt_userdata;
    w->position = s->alt_position;
    s->alt_open = 0;
    if (keep && escaped_value_safe(s->alt.data, s->alt.size, VALUE_TEXT))
        write_safe_escaped_value(w, s->alt.data, s->alt.size);
    s->alt.size = 0;
}

void html_attr_string(HtmlState* s, const AttrString* str, EscapeFn escaper) {
    write_attr_string(&s->out, str, escaper, s->flags & HTML_VERBATIM_ENTITIES);
}

int html_safe_value(HtmlState* s, const AttrString* str, EscapeFn escaper, ValueKind kind,
                    const char* prefix) {
    if (!attr_string_value_safe(str, kind, prefix)) return 0;
    write_safe_attr_string(&s->out, str, escaper, s->flags & HTML_VERBATIM_ENTITIES);
    return 1;
}

namespace {

[[gnu::noinline]] int enter_span_full(SpanType type, const void* detail, HtmlState* s) {
    Writer* w = &s->out;
    int outer_images = s->image_depth;
    if (type == SPAN_IMG) s->image_depth++;
    if (outer_images > 0) return 0;  // inside alt text only text is written
    switch (type) {
        case SPAN_EM:
            write_simple_open(s, SPAN_EM, detail);
            break;
        case SPAN_STRONG:
            write_simple_open(s, SPAN_STRONG, detail);
            break;
        case SPAN_CODE:
            write_simple_open(s, SPAN_CODE, detail);
            break;
        case SPAN_DEL:
            write_simple_open(s, SPAN_DEL, detail);
            break;
        case SPAN_U:
            write_simple_open(s, SPAN_U, detail);
            break;
        case SPAN_SPAN:
            write_simple_open(s, SPAN_SPAN, detail);
            break;
        case SPAN_A: {
            const LinkDetail* d = link_detail(detail);
            writer_lit(w, "<a href=\"");
            if (write_destination(s, &d->href, escape_url, VALUE_URL, link_url_kind(d, false)) != 0)
                return -1;
            write_title_and_attrs(s, d, false);
            writer_byte(w, '>');
            break;
        }
        case SPAN_IMG:
            writer_lit(w, "<img src=\"");
            if (write_destination(s, &link_detail(detail)->href, escape_url, VALUE_IMAGE,
                                  link_url_kind(link_detail(detail), true)) != 0)
                return -1;
            writer_lit(w, "\" alt=\"");
            if (safe_mode(s)) alt_begin(s);
            break;
        case SPAN_MATH:
            writer_put(w, SPAN_OPEN_TAGS.of[SPAN_MATH].text, SPAN_OPEN_TAGS.of[SPAN_MATH].size);
            break;
        case SPAN_MATH_DISPLAY:
            writer_lit(w, "<x-equation type=\"display\">");
            break;
        case SPAN_WIKILINK:
            writer_lit(w, "<x-wikilink data-target=\"");
            if (detail && write_destination(s, &static_cast<const WikilinkDetail*>(detail)->target,
                                            escape_html, VALUE_URL, URL_WIKILINK) != 0)
                return -1;
            writer_lit(w, "\">");
            break;
        case SPAN_COMPONENT:
            if (detail) write_component_open(s, static_cast<const ComponentSpanDetail*>(detail));
            break;
        case SPAN_FOOTNOTE_REF:
            if (detail) html_footnote_ref(s, static_cast<const FootnoteRefDetail*>(detail));
            break;
        default:
            break;
    }
    return 0;
}

[[gnu::noinline]] int leave_span_full(SpanType type, const void* detail, HtmlState* s) {
    Writer* w = &s->out;
    if (type == SPAN_IMG) s->image_depth--;
    if (s->image_depth > 0) return 0;  // only the outermost image closes
    switch (type) {
        case SPAN_IMG: {
            if (s->alt_open) html_alt_end(s, 1);
            write_title_and_attrs(s, link_detail(detail), true);
            writer_byte(w, '>');
            break;
        }
        case SPAN_COMPONENT:
            if (!detail) break;
            {
                const ComponentSpanDetail* d = static_cast<const ComponentSpanDetail*>(detail);
                if (!html_component_is_element(s, &d->name)) {
                    writer_lit(w, "</span>");
                    break;
                }
                writer_lit(w, "</");
                html_attr_string(s, &d->name, escape_html);
                writer_byte(w, '>');
            }
            break;
        default:
            // The fixed tags (nothing for span types above SPAN_SPAN).
            if (uint32_t(type) < SPAN_TYPE_COUNT)
                writer_put(w, SPAN_CLOSE_TAGS.of[type].text, SPAN_CLOSE_TAGS.of[type].size);
            break;
    }
    return 0;
}

}  // namespace

// The commonest spans, whose tags are fixed, without the stack frame of
// the general case; everything else goes to enter_span_full and
// leave_span_full. Inside an image's alt text nothing is fixed.
int html_enter_span(SpanType type, const void* detail, void* userdata) {
    HtmlState* s = static_cast<HtmlState*>(userdata);
    if (s->image_depth == 0 && uint32_t(type) < SPAN_TYPE_COUNT && SPAN_OPEN_TAGS.of[type].size &&
        (type == SPAN_MATH || !has_attrs(detail)) &&
        put_fixed_tag(&s->out, SPAN_OPEN_TAGS.of[type]))
        return 0;
    return enter_span_full(type, detail, s);
}

int html_leave_span(SpanType type, const void* detail, void* userdata) {
    HtmlState* s = static_cast<HtmlState*>(userdata);
    if (s->image_depth == 0 && uint32_t(type) < SPAN_TYPE_COUNT && SPAN_CLOSE_TAGS.of[type].size &&
        put_fixed_tag(&s->out, SPAN_CLOSE_TAGS.of[type]))
        return 0;
    return leave_span_full(type, detail, s);
}

namespace {

// Writes text of any type as HTML.
[[gnu::always_inline]] inline int write_shown(HtmlState* s, TextType type, const char* text,
                                              uint32_t size) {
    Writer* w = &s->out;
    switch (type) {
        case TEXT_NULLCHAR:
            writer_put(w, REPLACEMENT, 3);
            break;
        case TEXT_BR:
            if (s->image_depth > 0)
                writer_byte(w, ' ');
            else
                writer_lit(w, "<br>\n");
            break;
        case TEXT_SOFTBR:
            writer_byte(w, s->image_depth > 0 ? ' ' : '\n');
            break;
        case TEXT_ENTITY:
            if (s->flags & HTML_VERBATIM_ENTITIES)
                writer_put(w, text, size);
            else
                render_entity(w, text, size, escape_html);
            break;
        case TEXT_HTML:
            // Safe mode shows raw HTML as the text it is; inside alt text
            // raw HTML is only characters: written as it stands it could
            // end the attribute.
            if (safe_mode(s) || s->image_depth > 0)
                escape_html(w, text, size);
            else
                writer_put(w, text, size);
            break;
        default:
            escape_html(w, text, size);
            break;
    }
    return 0;
}

// Text in a heading taking an id (ASIDE_SLUG): fed to the slug, then written.
[[gnu::noinline]] int write_slug_text(HtmlState* s, TextType type, const char* text,
                                      uint32_t size) {
    html_heading_text(s, type, text, size);
    return write_shown(s, type, text, size);
}

// The text callback's cases but the commonest (html_text below).
[[gnu::noinline]] int write_text(HtmlState* s, TextType type, const char* text, uint32_t size) {
    if (s->text_aside) {
        if (s->text_aside & ASIDE_FRONTMATTER) {
            divert_frontmatter(s, text, size);
            return 0;
        }
        return write_slug_text(s, type, text, size);
    }
    return write_shown(s, type, text, size);
}

[[gnu::noinline]] int write_escaped(Writer* w, const char* text, uint32_t size) {
    escape_html(w, text, size);
    return 0;
}

}  // namespace

int html_text(TextType type, const char* text, unsigned size, void* userdata) {
    HtmlState* s = static_cast<HtmlState*>(userdata);
    Writer* w = &s->out;
    // Normal and code text outside front matter (and headings taking an id)
    // are nearly every call, and
    // most of them short and clean: copied here, the rest passed on with
    // tail calls, so this path needs no stack frame. Soft breaks and raw
    // HTML outside images come next.
    if (!s->text_aside) {
        if (type == TEXT_NORMAL || type == TEXT_CODE) {
            if (escape_html_short(w, text, size)) return 0;
            return write_escaped(w, text, size);
        }
        if (s->image_depth == 0) {
            if (type == TEXT_SOFTBR && w->used < WRITER_BUFFER_SIZE) {
                w->buffer[w->used++] = '\n';
                w->position++;
                return 0;
            }
            if (type == TEXT_HTML && !safe_mode(s) && writer_put_short(w, text, size)) return 0;
        }
    }
    return write_text(s, type, text, size);
}
