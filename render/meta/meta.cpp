// Metadata renderer: collects the document's own front matter and the plain
// text of every heading, then writes one JSON object.
#include "render/meta/meta.h"

#include <cstdlib>
#include <cstring>

#include "render/common/byte_buffer.h"
#include "render/common/entry.h"
#include "render/common/escape.h"
#include "render/common/frontmatter.h"
#include "render/common/heading_ids.h"
#include "render/common/json.h"
#include "render/common/record_array.h"

namespace {

// One heading: its level and where its text sits in MetaState::heading_text.
struct HeadingEntry {
    uint32_t level;
    uint32_t offset;
    uint32_t size;
    uint32_t id_offset;  // META_HEADING_IDS: where its id sits in MetaState::id_text
    uint32_t id_size;
};

struct MetaState {
    uint32_t flags;             // renderer flags
    ByteBuffer frontmatter;     // the document's own front matter text
    int in_frontmatter;         // inside a front matter block
    int component_depth;        // open block components (their front matter is props)
    int collecting;             // the open front matter is the document's own
    HeadingEntry* headings;     // in document order
    uint32_t heading_count;     // entries used
    uint32_t heading_capacity;  // entries allocated; doubles from 8
    int in_heading;             // between enter and leave of a heading
    uint32_t heading_level;     // level of the open heading
    uint32_t heading_start;     // offset of the open heading's text
    ByteBuffer heading_text;    // the texts of all headings, one after the other
    int image_depth;            // open images: their descriptions are not part of an id
    int in_footnotes;           // inside the footnote section: its headings are not listed
    HeadingIds ids;             // META_HEADING_IDS: the ids taken so far
    const RenderHooks* hooks;   // the caller's hooks (the id prefix), or null
    ByteBuffer id_text;         // META_HEADING_IDS: the ids of all headings, one after the other
    int failed;                 // an allocation failed
    OutputFn output;
    void* userdata;
};

const char REPLACEMENT[] = "\xEF\xBF\xBD";  // U+FFFD
constexpr uint32_t HEADINGS_INITIAL = 8;

int fail(MetaState* s) {
    s->failed = 1;
    return -1;
}

int add_heading(MetaState* s) {
    if (record_array_reserve_for(&s->headings, s->heading_count, &s->heading_capacity,
                                 HEADINGS_INITIAL) != 0)
        return -1;
    HeadingEntry e = {s->heading_level, s->heading_start, s->heading_text.size - s->heading_start,
                      s->id_text.size, 0};
    if (s->flags & META_HEADING_IDS) {
        if (s->ids.failed || byte_buffer_append(&s->id_text, s->ids.id.data, s->ids.id.size) != 0)
            return -1;
        e.id_size = s->ids.id.size;
    }
    s->headings[s->heading_count++] = e;
    return 0;
}

int enter_block(BlockType type, const void* detail, void* userdata) {
    MetaState* s = static_cast<MetaState*>(userdata);
    switch (type) {
        case BLOCK_FRONTMATTER:
            s->in_frontmatter = 1;
            // Only the document's own front matter, and only the first.
            s->collecting = s->component_depth == 0 && s->frontmatter.size == 0;
            break;
        case BLOCK_COMPONENT:
            s->component_depth++;
            break;
        case BLOCK_FOOTNOTES:
            s->in_footnotes = 1;
            break;
        case BLOCK_H: {
            if (s->in_footnotes) break;
            uint32_t level = detail ? static_cast<const HeadingDetail*>(detail)->level : 1;
            s->in_heading = 1;
            s->heading_level = level < 1 ? 1 : level > 6 ? 6 : level;
            s->heading_start = s->heading_text.size;
            break;
        }
        default:
            break;
    }
    return 0;
}

int leave_block(BlockType type, const void* detail, void* userdata) {
    MetaState* s = static_cast<MetaState*>(userdata);
    switch (type) {
        case BLOCK_FRONTMATTER:
            s->in_frontmatter = 0;
            s->collecting = 0;
            break;
        case BLOCK_COMPONENT:
            s->component_depth--;
            break;
        case BLOCK_FOOTNOTES:
            s->in_footnotes = 0;
            break;
        case BLOCK_H:
            if (s->in_footnotes) break;
            s->in_heading = 0;
            if (s->flags & META_HEADING_IDS) {
                const HeadingDetail* d = static_cast<const HeadingDetail*>(detail);
                const HookText own = d ? heading_own_id(d) : HookText{nullptr, 0};
                heading_ids_take(&s->ids, own.data, own.size,
                                 s->hooks ? s->hooks->heading_id_prefix : HookText{nullptr, 0});
            }
            if (add_heading(s) != 0) return fail(s);
            break;
        default:
            break;
    }
    return 0;
}

int enter_span(SpanType type, const void*, void* userdata) {
    if (type == SPAN_IMG) static_cast<MetaState*>(userdata)->image_depth++;
    return 0;
}

int leave_span(SpanType type, const void*, void* userdata) {
    if (type == SPAN_IMG) static_cast<MetaState*>(userdata)->image_depth--;
    return 0;
}

int text(TextType type, const char* bytes, unsigned size, void* userdata) {
    MetaState* s = static_cast<MetaState*>(userdata);
    if (s->in_frontmatter) {
        if (s->collecting && byte_buffer_append(&s->frontmatter, bytes, size) != 0) return fail(s);
        return 0;
    }
    if (!s->in_heading) return 0;
    uint32_t n = size;
    char decoded[8];
    switch (type) {
        case TEXT_SOFTBR:
        case TEXT_BR:
            bytes = " ";
            n = 1;
            break;
        case TEXT_NULLCHAR:
            bytes = REPLACEMENT;
            n = 3;
            break;
        case TEXT_ENTITY: {
            uint32_t len = entity_decode(bytes, n, decoded);
            if (len) {
                bytes = decoded;
                n = len;
            }
            break;
        }
        case TEXT_HTML:
            return 0;  // markup, not text ("&lt;b&gt;" stays text, "<b>" does not)
        default:
            break;
    }
    if ((s->flags & META_HEADING_IDS) && s->image_depth == 0) heading_slug_feed(&s->ids, bytes, n);
    return byte_buffer_append(&s->heading_text, bytes, n) == 0 ? 0 : fail(s);
}

void log_message(const char* message, void* userdata) {
    render_debug_log(static_cast<MetaState*>(userdata)->flags, message);
}

ParseCallbacks meta_callbacks(uint32_t parse_flags) {
    return render_callbacks(parse_flags, enter_block, leave_block, enter_span, leave_span, text,
                            log_message);
}

void write_meta(MetaState* s) {
    Writer w;
    writer_init(&w, s->output, s->userdata);
    JsonWriter j;
    json_init(&j, &w);
    json_begin_object(&j);
    if (s->frontmatter.size > 0) frontmatter_to_json(&j, s->frontmatter.data, s->frontmatter.size);
    json_key_lit(&j, "headings");
    json_begin_array(&j);
    for (uint32_t i = 0; i < s->heading_count; i++) {
        const HeadingEntry& h = s->headings[i];
        json_begin_object(&j);
        json_key_lit(&j, "level");
        json_value_u32(&j, h.level);
        json_key_lit(&j, "text");
        json_value_string(&j, s->heading_text.data ? s->heading_text.data + h.offset : "", h.size);
        if (s->flags & META_HEADING_IDS) {
            json_key_lit(&j, "id");
            json_value_string(&j, s->id_text.data ? s->id_text.data + h.id_offset : "", h.id_size);
        }
        json_end_object(&j);
    }
    json_end_array(&j);
    json_end_object(&j);
    writer_byte(&w, '\n');
    writer_flush(&w);
}

int meta_finish(MetaState* s, int parse_result) {
    int result = parse_result != 0 || s->failed ? -1 : 0;
    if (result == 0) write_meta(s);
    byte_buffer_free(&s->frontmatter);
    byte_buffer_free(&s->heading_text);
    byte_buffer_free(&s->id_text);
    heading_ids_free(&s->ids);
    free(s->headings);
    return result;
}

constexpr RendererDef META_RENDERER = {
    .skip_bom_flag = RENDER_SKIP_BOM,
    .init =
        [](void* state, OutputFn output, void* userdata, const CallOptions* options) {
            MetaState* s = static_cast<MetaState*>(state);
            memset(static_cast<void*>(s), 0, sizeof *s);
            s->flags = options->render_flags;
            s->hooks = options->hooks;
            s->output = output;
            s->userdata = userdata;
        },
    .callbacks = meta_callbacks,
    .finish = [](void* s, int result) { return meta_finish(static_cast<MetaState*>(s), result); },
};

}  // namespace

int render_meta_call(const char* input, uint32_t size, OutputFn output, void* userdata,
                     const CallOptions* options) {
    MetaState state;
    return render_document(&META_RENDERER, &state, input, size, output, userdata, options);
}

int render_meta(const char* input, uint32_t size, OutputFn output, void* userdata,
                uint32_t parse_flags, uint32_t render_flags) {
    CallOptions options = call_options(parse_flags, render_flags);
    return render_meta_call(input, size, output, userdata, &options);
}
