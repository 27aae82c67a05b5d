// Block components: the opening tag held back until the component's own
// front matter (props) is known, whose top-level scalars become attributes.

#include "render/common/attrs.h"
#include "render/common/escape.h"
#include "render/common/frontmatter.h"
#include "render/common/html_safety.h"
#include "render/html/html.h"
#include "render/html/html_internal.h"

namespace {

// Longest props key written; longer keys are cut.
constexpr uint32_t PROP_KEY_MAX = 255;

// Where props go: the output, the names already on the tag, the mode.
struct PropTarget {
    Writer* w;
    AttrNames* names;
    int safe;
};

// A prop is written like an attribute-block entry: a well-formed name not
// yet on the tag (the label's title and the attribute block come first and
// win), through the safe-mode allow-list when that is on.
void write_prop(const char* key, uint32_t key_size, const char* value, uint32_t value_size,
                void* userdata) {
    PropTarget* t = static_cast<PropTarget*>(userdata);
    write_attribute(t->w, t->names, key, key_size < PROP_KEY_MAX ? key_size : PROP_KEY_MAX, value,
                    value_size, 1, t->safe);
}

}  // namespace

int html_component_is_element(const HtmlState* s, const AttrString* name) {
    return !(s->flags & HTML_SAFE) || safe_element_name(name->data, name->size);
}

void html_component_enter(HtmlState* s, const ComponentDetail* d) {
    s->component_depth++;
    s->tag.size = 0;
    s->props.size = 0;
    // The tag is built through a writer of its own that appends to `tag`;
    // its bytes reach the output (and count) only when flushed.
    Writer tag;
    writer_init(&tag, byte_buffer_output, &s->tag);
    writer_byte(&tag, '<');
    // Names are letters, digits and '-' as the parser reports them; escaping
    // keeps a hand-built detail from breaking out of the tag.
    int safe = (s->flags & HTML_SAFE) != 0;
    AttrNames* names = &s->tag_names;
    names->count = 0;
    if (!html_component_is_element(s, &d->name)) {
        writer_lit(&tag, "div data-component=\"");
        escape_html(&tag, d->name.data, d->name.size);
        writer_byte(&tag, '"');
        attr_names_add(names, "data-component", 14);
    } else if (d->name.data) {
        escape_html(&tag, d->name.data, d->name.size);
    }
    if (d->label && d->label_size) {
        writer_lit(&tag, " title=\"");
        if (!safe)
            escape_html(&tag, d->label, d->label_size);
        else if (raw_value_safe(d->label, d->label_size, VALUE_TEXT))
            write_safe_raw_value(&tag, d->label, d->label_size);
        writer_byte(&tag, '"');
        attr_names_add(names, "title", 5);
    }
    if (d->attrs && d->attrs_size) render_attributes(&tag, d->attrs, d->attrs_size, names, safe);
    if (s->pos_attr_size) {
        writer_put(&tag, s->pos_attr, s->pos_attr_size);
        s->pos_attr_size = 0;
    }
    writer_flush(&tag);
    s->tag_pending = 1;
}

void flush_component_tag(HtmlState* s) {
    Writer* w = &s->out;
    // A tag whose buffer could not grow is not written; its closing tag still is.
    if (s->tag.size > 0) {
        writer_put(w, s->tag.data, s->tag.size);
        if (s->props.size > 0) {
            PropTarget target = {w, &s->tag_names, (s->flags & HTML_SAFE) != 0};
            yaml_top_scalars(s->props.data, s->props.size, write_prop, &target);
        }
        writer_lit(w, ">\n");
    }
    s->tag.size = 0;
    s->props.size = 0;
    s->tag_pending = 0;
    s->props_pending = 0;
}

void html_component_leave(HtmlState* s, const ComponentDetail* d) {
    Writer* w = &s->out;
    s->component_depth--;
    if (s->tag_pending) flush_component_tag(s);
    if (!html_component_is_element(s, &d->name)) {
        writer_lit(w, "</div>\n");
        return;
    }
    writer_lit(w, "</");
    html_attr_string(s, &d->name, escape_html);
    writer_lit(w, ">\n");
}
