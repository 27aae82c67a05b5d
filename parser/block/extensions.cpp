// Extension blocks: front matter, block components with props and
// templates, and alerts (recognisers, container steps, emission details).
#include "parser/block/extensions.h"

#include <cstring>

#include "parser/attr_string.h"
#include "parser/block/containers.h"
#include "parser/chars.h"

// A front matter fence is "---" or longer; a component's colon run "::" or
// longer.
constexpr uint32_t MIN_DASH_FENCE = 3;
// A single ":" stays ordinary text. The opener and the closer share this minimum, and what follows
// the colons tells them apart.
constexpr uint32_t MIN_COMPONENT_COLONS = 2;

// An underscore ends a name: "::a_b" yields the name "a" and the label "_b".
static bool is_name_char(char c) {
    return is_ascii_alnum(static_cast<unsigned char>(c)) || c == '-';
}

// Tabs are not accepted after the dashes, unlike the blanks after the component, template and
// alert marks. "--" and "--- x" both fail.
bool match_dash_fence(const ParserContext* ctx, uint32_t off, uint32_t line_end) {
    uint32_t p = off;
    while (p < line_end && ctx->text[p] == '-') p++;
    return p - off >= MIN_DASH_FENCE && only_bytes_until(ctx->text, p, line_end, " ");
}

static uint32_t skip_blanks(const char* t, uint32_t p, uint32_t end) {
    while (p < end && (t[p] == ' ' || t[p] == '\t')) p++;
    return p;
}

static uint32_t colon_run(const char* t, uint32_t p, uint32_t end) {
    uint32_t q = p;
    while (q < end && t[q] == ':') q++;
    return q - p;
}

// Reads left to right with one cursor: colons, name, optional label, optional braces. For "::card
// Hi {x}" at offset 0 the name is [2, 6), the label [7, 9) and the attributes [11, 12).
bool match_component_opener(const ParserContext* ctx, uint32_t off, uint32_t line_end,
                            ComponentEntry* e) {
    const char* t = ctx->text;
    uint32_t colons = colon_run(t, off, line_end);
    if (colons < MIN_COMPONENT_COLONS) return false;
    uint32_t p = skip_blanks(t, off + colons, line_end);
    // A letter must come first, so a run followed by nothing is left to match_component_closer; no
    // line satisfies both matchers.
    if (p >= line_end || !is_ascii_alpha(static_cast<unsigned char>(t[p]))) return false;
    // Filled locally and copied out only at the end, so a line that fails halfway leaves the
    // caller's *e untouched. Parts that are absent keep an empty 0..0 range.
    ComponentEntry entry = {};
    entry.colons = colons;
    entry.name_beg = p;
    while (p < line_end && is_name_char(t[p])) p++;
    entry.name_end = p;
    p = skip_blanks(t, p, line_end);
    // Whatever stands between the name and the first "{" is the label. It may contain blanks, and
    // those before the brace are trimmed off.
    if (p < line_end && t[p] != '{') {
        uint32_t label_beg = p;
        while (p < line_end && t[p] != '{') p++;
        uint32_t label_end = p;
        while (label_end > label_beg && (t[label_end - 1] == ' ' || t[label_end - 1] == '\t'))
            label_end--;
        if (label_end > label_beg) {
            entry.label_beg = label_beg;
            entry.label_end = label_end;
        }
    }
    if (p < line_end && t[p] == '{') {
        // The first "}" ends the attributes, so braces do not nest or escape. A "{" with no "}" on
        // the same line rejects the whole opener.
        const void* close = memchr(t + p + 1, '}', line_end - p - 1);
        if (!close) return false;
        uint32_t q = uint32_t(static_cast<const char*>(close) - t);
        entry.attrs_beg = p + 1;
        entry.attrs_end = q;
        p = q + 1;
    }
    // Only blanks may follow the closing brace: "::card {x} y" is not an opener.
    if (!only_bytes_until(t, p, line_end, " \t")) return false;
    *e = entry;
    return true;
}

bool match_component_closer(const ParserContext* ctx, uint32_t off, uint32_t line_end,
                            uint32_t* colons) {
    uint32_t n = colon_run(ctx->text, off, line_end);
    if (n < MIN_COMPONENT_COLONS || !only_bytes_until(ctx->text, off + n, line_end, " \t"))
        return false;
    *colons = n;
    return true;
}

// The letter must follow "#" directly and the name must fill the line, so "# Title", "##" and
// "#name more" are not template lines.
bool match_template_line(const ParserContext* ctx, uint32_t off, uint32_t line_end,
                         OffsetRange* name) {
    const char* t = ctx->text;
    if (off + 1 >= line_end || t[off] != '#' ||
        !is_ascii_alpha(static_cast<unsigned char>(t[off + 1])))
        return false;
    uint32_t p = off + 1;
    while (p < line_end && is_name_char(t[p])) p++;
    if (!only_bytes_until(t, p, line_end, " \t")) return false;
    *name = OffsetRange{off + 1, p};
    return true;
}

// For "[!NOTE]" at offset 0 the range is [2, 6), without the brackets. Text after "]" makes the
// match fail.
bool match_alert_marker(const ParserContext* ctx, uint32_t off, uint32_t line_end,
                        OffsetRange* type) {
    const char* t = ctx->text;
    if (off + 2 > line_end || t[off] != '[' || t[off + 1] != '!') return false;
    uint32_t p = off + 2;
    while (p < line_end &&
           (is_ascii_alpha(static_cast<unsigned char>(t[p])) ||
            is_ascii_digit(static_cast<unsigned char>(t[p])) || t[p] == '_' || t[p] == '-'))
        p++;
    // Rejects an empty word ("[!]") and a word that runs to the line end or into another byte
    // before its "]".
    if (p == off + 2 || p >= line_end || t[p] != ']') return false;
    if (!only_bytes_until(t, p + 1, line_end, " \t")) return false;
    *type = OffsetRange{off + 2, p};
    return true;
}

// Closes the containers the line does not continue, as the first opener of
// a line does.
static int close_unmatched(ParserContext* ctx, LineScan* s) {
    // Once the line has opened a container, the unmatched ones were closed before that push.
    // Closing to this depth again would drop the new container.
    if (s->n_children > 0) return 0;
    return close_containers(ctx, s->n_parents + s->n_brothers);
}

// Gate for closers and template lines: a component must be open, and the indentation must be below
// that of indented code unless the scan is inside a component. An open component also means the
// container stack is not empty, which ext_component_closer relies on when it reads the last item.
static bool component_rules_apply(const ParserContext* ctx, const LineScan* s) {
    return (ctx->callbacks.flags & PARSE_COMPONENTS) && ctx->open_components > 0 &&
           (s->indent < ctx->code_indent_offset || s->inside_component);
}

static int64_t innermost_component(const ParserContext* ctx) {
    if (ctx->containers.count == 0) return -1;
    uint32_t i = ctx->containers.items[ctx->containers.count - 1].comp_index;
    return i == NO_CONTAINER ? -1 : int64_t(i);
}

int ext_component_closer(ParserContext* ctx, LineScan* s) {
    uint32_t colons;
    if (!component_rules_apply(ctx, s) ||
        !match_component_closer(ctx, s->off, s->line_end, &colons))
        return 0;
    // No open component has few enough colons: not a closer (checked in O(1)).
    if (ctx->containers.items[ctx->containers.count - 1].min_colons > colons) return 0;
    // Searches inwards to outwards for the first component with no more colons than the closer.
    // With ":::" open outside and "::" inside, ":::" closes the inner one; with the two swapped,
    // "::" passes over the inner one and closes the outer, taking the inner along.
    for (uint32_t i = ctx->containers.count; i-- > 0;) {
        const Container& c = ctx->containers.items[i];
        if (c.kind != CONTAINER_COMPONENT || c.colons > colons) continue;
        // After a container opened on this same line the closer is still consumed, but nothing is
        // closed.
        if (s->n_children == 0) {
            if (close_containers(ctx, i) < 0) return -1;
            scan_truncate(s, i);
        }
        return 1;
    }
    return 0;
}

int ext_template_line(ParserContext* ctx, LineScan* s) {
    OffsetRange name;
    if (!component_rules_apply(ctx, s) || !match_template_line(ctx, s->off, s->line_end, &name))
        return 0;
    // Room is reserved before any container closes, so a failed allocation leaves the stack and
    // the table's count as they were.
    if (ctx_array_reserve(ctx, &ctx->templates) < 0) return -1;
    uint32_t index = ctx->templates.count;
    ctx->templates.items[ctx->templates.count++] = name;
    if (s->n_children == 0) {
        int64_t sibling = -1;
        // Stops at the nearest component, so a template belonging to an outer component is not
        // mistaken for a sibling.
        for (uint32_t i = ctx->containers.count; i-- > 0;) {
            if (ctx->containers.items[i].kind == CONTAINER_COMPONENT) break;
            if (ctx->containers.items[i].kind == CONTAINER_TEMPLATE) {
                sibling = i;
                break;
            }
        }
        // The new template replaces its open sibling; containers the line
        // does not continue close as well, whichever is further out.
        uint32_t keep = s->n_parents + s->n_brothers;
        // With 4 containers continued and the sibling at index 2, keep becomes 2: the sibling and
        // all inside it close. With no sibling, keep stays 4.
        if (sibling >= 0 && uint32_t(sibling) < keep) keep = uint32_t(sibling);
        if (close_containers(ctx, keep) < 0) return -1;
        scan_truncate(s, keep);
    }
    Container c = {};
    c.kind = CONTAINER_TEMPLATE;
    c.entry = index;
    c.content_column = s->indent;
    c.mark_offset = s->off;
    if (push_container(ctx, &c) < 0) return -1;
    s->n_children++;
    return 1;
}

// Turns a quote opened on this very line into an alert instead of pushing a container. With
// n_children at 0 the quote is merely continued from an earlier line, and the marker is left as
// text.
int ext_alert_marker(ParserContext* ctx, LineScan* s) {
    if (!(ctx->callbacks.flags & PARSE_ALERTS) || s->n_children == 0 ||
        s->indent >= ctx->code_indent_offset)
        return 0;
    Container& inner = ctx->containers.items[ctx->containers.count - 1];
    OffsetRange type;
    if (inner.kind != CONTAINER_QUOTE || !match_alert_marker(ctx, s->off, s->line_end, &type))
        return 0;
    if (ctx_array_reserve(ctx, &ctx->alerts) < 0) return -1;
    Container& c = ctx->containers.items[ctx->containers.count - 1];
    // The kind changes only after the reserve succeeded, so on failure the container remains a
    // plain quote.
    c.kind = CONTAINER_ALERT;
    c.entry = ctx->alerts.count;
    ctx->alerts.items[ctx->alerts.count++] = type;
    return 1;
}

int ext_component_opener(ParserContext* ctx, LineScan* s) {
    if (!(ctx->callbacks.flags & PARSE_COMPONENTS) ||
        !(s->indent < ctx->code_indent_offset || s->inside_component))
        return 0;
    ComponentEntry e;
    if (!match_component_opener(ctx, s->off, s->line_end, &e)) return 0;
    if (ctx_array_reserve(ctx, &ctx->components) < 0) return -1;
    uint32_t index = ctx->components.count;
    ctx->components.items[ctx->components.count++] = e;
    // Must come before the push: closing to the continued depth afterwards would remove the new
    // component too.
    if (close_unmatched(ctx, s) < 0) return -1;
    Container c = {};
    c.kind = CONTAINER_COMPONENT;
    c.entry = index;
    c.content_column = s->indent;
    // Copied from the entry so that ext_component_closer can compare run lengths on the stack
    // alone.
    c.colons = e.colons;
    c.mark_offset = s->off;
    if (push_container(ctx, &c) < 0) return -1;
    // Counted only once the push has succeeded; this count switches on the closer, template and
    // props rules.
    ctx->open_components++;
    s->n_children++;
    return 1;
}

// Two independent one-shot decisions, first for the document and then for the innermost component.
// Each is settled by the first line that gets here, whether or not it is a fence.
int ext_frontmatter_opener(ParserContext* ctx, LineScan* s, uint32_t* data) {
    uint32_t flags = ctx->callbacks.flags;
    bool fence = s->indent < ctx->code_indent_offset && match_dash_fence(ctx, s->off, s->line_end);
    if ((flags & PARSE_FRONTMATTER) && ctx->frontmatter_state == FRONTMATTER_UNDECIDED) {
        // Only a fence on the line at offset 0, outside any container, opens the document's front
        // matter.
        if (fence && s->line_start == 0 && ctx->containers.count == 0) {
            ctx->frontmatter_state = FRONTMATTER_OPEN;
            *data = FRONTMATTER_OF_DOCUMENT;
            return 1;
        }
    }
    // Any other line settles the question for good, so a later "---" cannot open document front
    // matter.
    if (ctx->frontmatter_state == FRONTMATTER_UNDECIDED) ctx->frontmatter_state = FRONTMATTER_DONE;
    if ((flags & PARSE_COMPONENTS) && ctx->open_components > 0) {
        int64_t i = innermost_component(ctx);
        Container& c = ctx->containers.items[i];
        if (c.props_state == FRONTMATTER_UNDECIDED) {
            // The fence must stand immediately in the component: no container open inside it and
            // none opened by this line.
            bool direct = uint32_t(i) + 1 == ctx->containers.count && s->n_children == 0;
            if (fence && direct) {
                c.props_state = FRONTMATTER_OPEN;
                *data = FRONTMATTER_OF_PROPS;
                return 1;
            }
            // Content came first, so a "---" further down in this component no longer opens props.
            c.props_state = FRONTMATTER_DONE;
        }
    }
    return 0;
}

// The closing fence need not be as long as the opening one: "---" ends a block opened by "-----".
// `data` is the value the opener stored and selects whose state is finished.
int ext_frontmatter_closer(ParserContext* ctx, LineScan* s, uint32_t data) {
    if (s->indent >= ctx->code_indent_offset || !match_dash_fence(ctx, s->off, s->line_end))
        return 0;
    if (data == FRONTMATTER_OF_PROPS) {
        int64_t i = innermost_component(ctx);
        if (i >= 0) ctx->containers.items[i].props_state = FRONTMATTER_DONE;
    } else {
        ctx->frontmatter_state = FRONTMATTER_DONE;
    }
    return 1;
}

int component_detail_build(ParserContext* ctx, uint32_t index, ComponentDetail* d) {
    // Zeroing first makes an index past the table a success with empty fields.
    memset(d, 0, sizeof *d);
    if (index >= ctx->components.count) return 0;
    const ComponentEntry& e = ctx->components.items[index];
    const char* t = ctx->text;
    // Empty braces "{}" give an equal begin and end, so attrs stays null just as when there are no
    // braces.
    if (e.attrs_end > e.attrs_beg) {
        // The attributes and the label point into the document text, which must outlive the
        // detail; only the name is built by attr_string_build.
        d->attrs = t + e.attrs_beg;
        d->attrs_size = e.attrs_end - e.attrs_beg;
    }
    if (e.label_end > e.label_beg) {
        d->label = t + e.label_beg;
        d->label_size = e.label_end - e.label_beg;
    }
    return attr_string_build(ctx, t + e.name_beg, t + e.name_end, 0, &d->name);
}

// Releases the name alone, since the other pointers refer to the document text.
void component_detail_free(ParserContext* ctx, ComponentDetail* d) {
    attr_string_free(ctx, &d->name);
}

// The stored range already excludes the "#", so the name is built from it as it stands.
int template_detail_build(ParserContext* ctx, uint32_t index, TemplateDetail* d) {
    memset(d, 0, sizeof *d);
    if (index >= ctx->templates.count) return 0;
    const OffsetRange& r = ctx->templates.items[index];
    return attr_string_build(ctx, ctx->text + r.beg, ctx->text + r.end, 0, &d->name);
}

// The type keeps the spelling of the source; no case folding or check against known types happens
// here.
int alert_detail_build(ParserContext* ctx, uint32_t index, AlertDetail* d) {
    memset(d, 0, sizeof *d);
    if (index >= ctx->alerts.count) return 0;
    const OffsetRange& r = ctx->alerts.items[index];
    return attr_string_build(ctx, ctx->text + r.beg, ctx->text + r.end, 0, &d->type);
}
