// HTML headings that carry an id or their own attribute block: the content
// is diverted until the heading ends, so that the id made from its text can
// be written on the opening tag.
#include <cstring>

#include "render/common/attrs.h"
#include "render/common/escape.h"
#include "render/html/html.h"
#include "render/html/html_internal.h"

namespace {

uint32_t level_of(const HeadingDetail* d) {
    return d->level < 1 ? 1 : d->level > 6 ? 6 : d->level;
}

bool wants_ids(const HtmlState* s) {
    return s->flags & (HTML_HEADING_IDS | HTML_HEADING_ANCHORS | HTML_TOC);
}

// Takes the heading's id from the pool (its own, from its attribute block,
// or one made from its text).
void take_id(HtmlState* s, const HeadingDetail* d) {
    const HookText own = heading_own_id(d);
    const HookText none = {nullptr, 0};
    heading_ids_take(&s->ids, own.data, own.size, s->hooks ? s->hooks->heading_id_prefix : none);
}

// Writes "<hN", the id taken (when ids are wanted), the block's other
// attributes and ">", then the anchor when asked.
void write_open_tag(HtmlState* s, const HeadingDetail* d) {
    Writer* w = &s->out;
    char tag[3] = {'<', 'h', char('0' + level_of(d))};
    writer_put(w, tag, 3);
    AttrNames names;
    names.count = 0;
    const int safe = (s->flags & HTML_SAFE) != 0;
    int id_written = 0;
    const bool has_attrs = d->attrs && d->attrs_size;
    if (wants_ids(s)) {
        if (s->ids.id.data && !safe) {
            // The commonest case needs no attribute checks.
            writer_lit(w, " id=\"");
            if (s->ids.id_is_slug)
                writer_put(w, s->ids.id.data, s->ids.id.size);
            else
                escape_html(w, s->ids.id.data, s->ids.id.size);
            writer_byte(w, '"');
            id_written = 1;
        } else if (s->ids.id.data) {
            id_written =
                write_attribute(w, &names, "id", 2, s->ids.id.data, s->ids.id.size, 1, safe);
        }
        if (has_attrs) attr_names_add(&names, "id", 2);  // the block's own id was taken above
    }
    if (has_attrs) render_attributes(w, d->attrs, d->attrs_size, &names, safe);
    writer_put(w, s->heading_pos, s->heading_pos_size);
    s->heading_pos_size = 0;
    writer_byte(w, '>');
    if (id_written && (s->flags & HTML_HEADING_ANCHORS)) {
        writer_lit(w, "<a class=\"anchor\" href=\"#");
        escape_url(w, s->ids.id.data, s->ids.id.size);
        writer_lit(w, "\" aria-hidden=\"true\"></a>");
    }
}

// The commonest heading with an id: a generated one, no attributes, no
// anchor or contents, and all of its content still in the writer's
// buffer. Its diversion ends there: the content moves up to make room for
// the opening tag, instead of going out to the diversion's buffer and
// back. False, nothing done, for every other heading.
bool finish_in_buffer(HtmlState* s, const HeadingDetail* d) {
    Writer* w = &s->out;
    Diversion* dv = &s->heading;
    const HeadingIdText id = s->ids.id;
    // Room for '<hN id="', the id, '"', the position attribute and '>'.
    constexpr uint32_t TAG_ROOM = 160;
    if ((s->flags & (HTML_SAFE | HTML_HEADING_ANCHORS | HTML_TOC)) || (d->attrs && d->attrs_size) ||
        dv->buffer.size || !s->ids.id_is_slug || !id.data || id.size > 64 ||
        w->used + TAG_ROOM > WRITER_BUFFER_SIZE)
        return false;
    char tag[TAG_ROOM];
    memcpy(tag, "<h0 id=\"", 8);
    tag[2] = char('0' + level_of(d));
    uint32_t t = 8;
    copy_short(tag + t, id.data, id.size > 32 ? 32 : id.size);
    if (id.size > 32) copy_short(tag + t + 32, id.data + 32, id.size - 32);
    t += id.size;
    tag[t++] = '"';
    memcpy(tag + t, s->heading_pos, sizeof s->heading_pos);
    t += s->heading_pos_size;
    s->heading_pos_size = 0;
    tag[t++] = '>';
    uint32_t content = w->used - dv->before;
    char* at = w->buffer + dv->before;
    memmove(at + t, at, content);
    memcpy(at, tag, t);
    w->used += t;
    w->output = dv->output;
    w->userdata = dv->userdata;
    w->position = dv->position + t + content;
    dv->open = 0;
    return true;
}

}  // namespace

void html_heading_text(HtmlState* s, TextType type, const char* text, uint32_t size) {
    if (s->image_depth > 0) return;  // a description is not shown text
    switch (type) {
        case TEXT_SOFTBR:
        case TEXT_BR:
            heading_slug_feed(&s->ids, "\n", 1);
            return;
        case TEXT_ENTITY: {
            char decoded[8];
            uint32_t len = entity_decode(text, size, decoded);
            if (len) {
                heading_slug_feed(&s->ids, decoded, len);
                return;
            }
            break;
        }
        case TEXT_NULLCHAR:  // U+FFFD, a symbol: no slug has it
        case TEXT_HTML:      // markup, even where safe mode shows it as text
            return;
        default:
            break;
    }
    heading_slug_feed(&s->ids, text, size);
}

void html_heading_enter(HtmlState* s, const HeadingDetail* d) {
    if (s->pos_attr_size) memcpy(s->heading_pos, s->pos_attr, s->pos_attr_size);
    s->heading_pos_size = s->pos_attr_size;
    s->pos_attr_size = 0;
    if (!wants_ids(s)) {
        write_open_tag(s, d);
        return;
    }
    html_divert_begin(s, &s->heading);
    s->text_aside |= ASIDE_SLUG;
}

void html_heading_leave(HtmlState* s, const HeadingDetail* d) {
    s->text_aside &= ~ASIDE_SLUG;
    take_id(s, d);
    if (finish_in_buffer(s, d)) return;
    html_divert_end(s, &s->heading);
    ByteBuffer* b = &s->heading.buffer;
    write_open_tag(s, d);
    writer_put(&s->out, b->data, b->size);
    // The contents lists the document's headings, not those of its footnotes.
    if ((s->flags & HTML_TOC) && !s->footnote_depth)
        html_toc_heading(s, level_of(d), b->data, b->size);
    b->size = 0;
}

void html_heading_abandon(HtmlState* s) {
    html_divert_end(s, &s->heading);
    s->text_aside &= ~ASIDE_SLUG;
}
