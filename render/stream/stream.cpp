// The stream renderer: finds the blocks of the open tail that became final,
// renders them once, and renders what stays open with hold-back and heal.
#include "render/stream/stream.h"

#include <cstdlib>
#include <cstring>

#include "heal/heal.h"
#include "parser/boundary.h"
#include "render/stream/holdback.h"

namespace {

// A block with a bracketed text that no known definition matches stays open
// while fewer than this many bytes followed it: a definition coming soon
// after (the usual place, right after the paragraph or at the end of a short
// section) then needs no reset. Past it the block is final anyway.
constexpr uint32_t kHoldBytes = 1024;

constexpr uint64_t kFnvBasis = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;

uint64_t fnv(uint64_t h, const char* bytes, uint32_t n) {
    for (uint32_t i = 0; i < n; i++) h = (h ^ uint8_t(bytes[i])) * kFnvPrime;
    return h;
}

uint32_t slot_value(uint32_t v) {
    return v ? v : 1;
}

bool set_has(const HashSet* h, uint32_t v) {
    if (h->capacity == 0) return false;
    v = slot_value(v);
    for (uint32_t i = v & (h->capacity - 1);; i = (i + 1) & (h->capacity - 1)) {
        if (h->slots[i] == v) return true;
        if (h->slots[i] == 0) return false;
    }
}

int set_add(HashSet* h, uint32_t v) {
    if (set_has(h, v)) return 0;
    if ((uint64_t(h->count) + 1) * 2 > h->capacity) {
        uint32_t capacity = h->capacity ? h->capacity * 2 : 64;
        if (capacity == 0) return -1;
        uint32_t* slots = static_cast<uint32_t*>(calloc(capacity, sizeof(uint32_t)));
        if (!slots) return -1;
        for (uint32_t i = 0; i < h->capacity; i++) {
            uint32_t x = h->slots[i];
            if (x == 0) continue;
            uint32_t j = x & (capacity - 1);
            while (slots[j]) j = (j + 1) & (capacity - 1);
            slots[j] = x;
        }
        free(h->slots);
        h->slots = slots;
        h->capacity = capacity;
    }
    v = slot_value(v);
    uint32_t i = v & (h->capacity - 1);
    while (h->slots[i]) i = (i + 1) & (h->capacity - 1);
    h->slots[i] = v;
    h->count++;
    return 0;
}

const uint32_t* u32s(const OutputBuffer* b) {
    return reinterpret_cast<const uint32_t*>(b->data);
}
uint32_t u32_count(const OutputBuffer* b) {
    return b->size / 4;
}
void append_u32s(OutputBuffer* b, const uint32_t* v, uint32_t n) {
    output_buffer_append(reinterpret_cast<const char*>(v), n * 4, b);
}

// The paragraph put before a part when the renderer separates blocks: its
// own output (`lead`) is cut from the front, which leaves the separator the
// part's first block gets after earlier output.
constexpr char kLead[] = "x\n\n";

// Renders `body` as the text that follows the final text: the final text's
// definitions are put before it, what only the document start may hold
// (byte-order mark, front matter) is not looked for unless the final text
// is empty, and with a block-separating renderer the lead paragraph stands
// for the output already appended.
int render_part(RenderStream* s, const char* body, uint32_t size, OutputBuffer* out) {
    uint32_t parse_flags = s->parse_flags;
    uint32_t render_flags = s->render_flags;
    if (s->final_end > 0) {
        parse_flags &= ~uint32_t(PARSE_FRONTMATTER);
        render_flags &= ~s->skip_bom_flag;
    }
    bool lead = s->separated && s->out_size > 0;
    if (lead && !s->lead_done) {
        s->lead_done = 1;
        if (s->entry(kLead, sizeof kLead - 1, output_buffer_append, &s->lead, parse_flags,
                     render_flags) != 0 ||
            s->lead.failed)
            return -1;
    }
    if (s->defs.size == 0 && !lead)
        return s->entry(body, size, output_buffer_append, out, parse_flags, render_flags);
    // [Lead paragraph,] definitions, a blank line, the body: the definitions'
    // paragraph gives no output and the blank line leaves the body's first
    // line as it was.
    OutputBuffer input = {};
    if (lead) output_buffer_append(kLead, sizeof kLead - 1, &input);
    output_buffer_append(s->defs.data, s->defs.size, &input);
    if (s->defs.size > 0) output_buffer_append("\n", 1, &input);
    output_buffer_append(body, size, &input);
    OutputBuffer rendered = {};
    OutputBuffer* to = lead ? &rendered : out;
    int rc = input.failed ? -1
                          : s->entry(input.data, input.size, output_buffer_append, to, parse_flags,
                                     render_flags);
    free(input.data);
    if (rc == 0 && lead) {
        uint32_t cut = s->lead.size;
        if (rendered.failed || rendered.size < cut || memcmp(rendered.data, s->lead.data, cut) != 0)
            rc = -1;
        else
            output_buffer_append(rendered.data + cut, rendered.size - cut, out);
    }
    free(rendered.data);
    return rc;
}

// The search over the open tail: which boundary becomes the new end of the
// final text, and what the blocks before it bring.
struct Choice {
    const RenderStream* s;
    uint32_t limit;           // a block ending at or before it has waited long enough
    OutputBuffer defs;        // definition lines since final_end, first of each label only
    OutputBuffer def_info;    // per definition kept: hash, label offset, label size
    OutputBuffer def_labels;  // their raw labels
    OutputBuffer labels;      // bracketed texts since final_end
    OutputBuffer unresolved;  // those no definition matches yet, still waiting
    bool any_label;           // a bracketed text spanning lines since final_end
    uint32_t any_label_at;    // the boundary after the last such text (0: none)
    bool failed;
    // The boundary chosen so far (offset 0: none) and the sizes above there.
    uint32_t offset;
    uint32_t defs_size, def_count, def_labels_size, label_count;
    bool chosen_any_label;
};

// Whether a label of the given hash is among the definitions of `info`
// (hash, offset, size triples into `labels`); `label` null: any with the hash.
bool among(const OutputBuffer* info, const OutputBuffer* labels, uint32_t hash, const char* label,
           uint32_t size) {
    const uint32_t* d = u32s(info);
    for (uint32_t i = 0; i + 3 <= u32_count(info); i += 3) {
        if (d[i] != hash) continue;
        if (!label || boundary_label_compare(labels->data + d[i + 1], d[i + 2], label, size) == 0)
            return true;
    }
    return false;
}

// A definition of this label is known (final, or earlier in the search).
bool defined(const Choice* c, uint32_t hash, const char* label, uint32_t size) {
    if (set_has(&c->s->def_hashes, hash) &&
        (!label || among(&c->s->def_info, &c->s->def_labels, hash, label, size)))
        return true;
    return among(&c->def_info, &c->def_labels, hash, label, size);
}

int visit(const BoundaryVisit* v, void* userdata) {
    Choice* c = static_cast<Choice*>(userdata);
    // Only the first definition of a label counts; later ones would only
    // lengthen the definitions put before every render.
    uint32_t line = 0;
    for (uint32_t k = 0; k < v->def_count; k++) {
        const char* label = v->def_labels[k];
        uint32_t size = v->def_label_sizes[k];
        if (!defined(c, v->def_hashes[k], label, size)) {
            output_buffer_append(v->defs + line, v->def_ends[k] - line, &c->defs);
            uint32_t info[3] = {v->def_hashes[k], c->def_labels.size, size};
            append_u32s(&c->def_info, info, 3);
            output_buffer_append(label, size, &c->def_labels);
        }
        line = v->def_ends[k];
    }
    append_u32s(&c->labels, v->labels, v->label_count);
    // New definitions resolve what was waiting for them, and what has
    // waited long enough (its block ends at or before the limit) waits no
    // more. Entries are (hash, offset of the boundary after its block).
    uint32_t* u = reinterpret_cast<uint32_t*>(c->unresolved.data);
    uint32_t n = u32_count(&c->unresolved);
    for (uint32_t i = 0; i < n;) {
        bool gone = u[i + 1] <= c->limit;
        for (uint32_t k = 0; k < v->def_count && !gone; k++) gone = u[i] == v->def_hashes[k];
        if (gone) {
            n -= 2;
            u[i] = u[n];
            u[i + 1] = u[n + 1];
        } else {
            i += 2;
        }
    }
    c->unresolved.size = n * 4;
    if (v->offset > c->limit) {
        for (uint32_t i = 0; i < v->wanted_count; i++) {
            if (defined(c, v->wanted[i], nullptr, 0)) continue;
            uint32_t entry[2] = {v->wanted[i], v->offset};
            append_u32s(&c->unresolved, entry, 2);
        }
        if (v->any_label) c->any_label_at = v->offset;
    }
    c->any_label = c->any_label || v->any_label;
    if (c->defs.failed || c->def_info.failed || c->def_labels.failed || c->labels.failed ||
        c->unresolved.failed) {
        c->failed = true;
        return -1;
    }
    bool settled = c->unresolved.size == 0 && c->any_label_at <= c->limit;
    if (settled) {
        c->offset = v->offset;
        c->defs_size = c->defs.size;
        c->def_count = u32_count(&c->def_info) / 3;
        c->def_labels_size = c->def_labels.size;
        c->label_count = u32_count(&c->labels);
        c->chosen_any_label = c->any_label;
    }
    return 0;
}

void choice_free(Choice* c) {
    free(c->defs.data);
    free(c->def_info.data);
    free(c->def_labels.data);
    free(c->labels.data);
    free(c->unresolved.data);
}

// Appends output to the result and to the running hash.
void take_output(RenderStream* s, StreamResult* r, const OutputBuffer* out) {
    output_buffer_append(out->data, out->size, &r->append);
    s->out_hash = fnv(s->out_hash, out->data, out->size);
    s->out_size += out->size;
}

// The output appended so far, extended by `more`, against a render of the
// whole text: when they differ (a definition reached back to earlier
// blocks), the result becomes a reset carrying `whole`.
void settle(RenderStream* s, StreamResult* r, OutputBuffer* more, OutputBuffer* whole) {
    uint64_t h = fnv(s->out_hash, more->data, more->size);
    if (h == fnv(kFnvBasis, whole->data, whole->size) && s->out_size + more->size == whole->size) {
        take_output(s, r, more);
        return;
    }
    r->reset = 1;
    s->resets++;
    s->out_hash = kFnvBasis;
    s->out_size = 0;
    take_output(s, r, whole);
}

// Moves the boundary chosen by the search: renders the blocks before it,
// checks whether their definitions change earlier output, and records
// their definitions and bracketed texts.
int finalise(RenderStream* s, Choice* c, StreamResult* r) {
    const char* region = s->text.data + s->final_end;
    OutputBuffer out = {};
    int rc = render_part(s, region, c->offset, &out);
    const uint32_t* new_defs = u32s(&c->def_info);  // hash, offset, size triples
    bool reaches_back = c->def_count > 0 && (s->any_label && s->final_end > 0);
    for (uint32_t i = 0; i < c->def_count && !reaches_back; i++)
        reaches_back = set_has(&s->labels, new_defs[3 * i]);
    if (rc == 0 && !out.failed) {
        if (reaches_back) {
            OutputBuffer whole = {};
            rc = s->entry(s->text.data, s->final_end + c->offset, output_buffer_append, &whole,
                          s->parse_flags, s->render_flags);
            if (rc == 0 && !whole.failed) settle(s, r, &out, &whole);
            if (whole.failed) rc = -1;
            free(whole.data);
        } else {
            take_output(s, r, &out);
        }
    }
    if (out.failed) rc = -1;
    free(out.data);
    if (rc != 0) return -1;
    s->final_end += c->offset;
    output_buffer_append(c->defs.data, c->defs_size, &s->defs);
    uint32_t label_base = s->def_labels.size;
    output_buffer_append(c->def_labels.data, c->def_labels_size, &s->def_labels);
    for (uint32_t i = 0; i < c->def_count; i++) {
        if (set_add(&s->def_hashes, new_defs[3 * i]) != 0) return -1;
        uint32_t info[3] = {new_defs[3 * i], label_base + new_defs[3 * i + 1], new_defs[3 * i + 2]};
        append_u32s(&s->def_info, info, 3);
    }
    const uint32_t* labels = u32s(&c->labels);
    for (uint32_t i = 0; i < c->label_count; i++)
        if (set_add(&s->labels, labels[i]) != 0) return -1;
    s->any_label = s->any_label || c->chosen_any_label;
    return s->defs.failed || s->def_info.failed || s->def_labels.failed ? -1 : 0;
}

// Heals the text after the final text in the stream's dialect (front
// matter only at the document start, as render_part reads it).
int heal_into(const RenderStream* s, const char* text, uint32_t size, OutputBuffer* out) {
    uint32_t parse_flags = s->parse_flags;
    if (s->final_end > 0) parse_flags &= ~uint32_t(PARSE_FRONTMATTER);
    if (heal_markdown(text, size, output_buffer_append, out, parse_flags) != 0 || out->failed)
        return -1;
    return 0;
}

// The open tail with its hold-back and heal, rendered after the final text.
int render_tail(RenderStream* s, StreamResult* r) {
    const char* tail = s->text.data + s->final_end;
    uint32_t keep = stream_hold_back(tail, s->text.size - s->final_end);
    s->shown_end = s->final_end + keep;
    if (keep == 0) return 0;
    OutputBuffer healed = {};
    int rc = heal_into(s, tail, keep, &healed);
    if (rc == 0 && healed.size > 0) rc = render_part(s, healed.data, healed.size, &r->tail);
    free(healed.data);
    return rc == 0 && !r->tail.failed ? 0 : -1;
}

int fail(RenderStream* s, StreamResult* r) {
    s->failed = 1;
    free(r->append.data);
    free(r->tail.data);
    *r = StreamResult{};
    return -1;
}

}  // namespace

void stream_init(RenderStream* s, RenderEntry entry, uint32_t skip_bom_flag, int separated,
                 uint32_t parse_flags, uint32_t render_flags) {
    *s = RenderStream{};
    s->separated = separated;
    s->entry = entry;
    s->skip_bom_flag = skip_bom_flag;
    s->parse_flags = parse_flags;
    s->render_flags = render_flags & ~uint32_t(RENDER_HEAL);
    s->heal_end = (render_flags & RENDER_HEAL) != 0;
    s->out_hash = kFnvBasis;
}

void stream_free(RenderStream* s) {
    free(s->text.data);
    free(s->defs.data);
    free(s->def_hashes.slots);
    free(s->def_info.data);
    free(s->lead.data);
    free(s->def_labels.data);
    free(s->labels.slots);
    *s = RenderStream{};
}

int stream_push(RenderStream* s, const char* bytes, uint32_t n, StreamResult* r) {
    *r = StreamResult{};
    if (s->ended || s->failed) return -1;
    output_buffer_append(bytes, n, &s->text);
    if (s->text.failed) return fail(s, r);
    // A byte-order mark the renderer skips is no part of the first block.
    uint32_t from = s->final_end;
    if (from == 0 && (s->render_flags & s->skip_bom_flag) && s->text.size >= 3 &&
        memcmp(s->text.data, "\xEF\xBB\xBF", 3) == 0)
        from = 3;
    uint32_t size = s->text.size - from;
    Choice c = {};
    c.s = s;
    c.limit = size > kHoldBytes ? size - kHoldBytes : 0;
    uint32_t flags = s->parse_flags;
    if (s->final_end > 0) flags &= ~uint32_t(PARSE_FRONTMATTER);
    int rc = find_block_boundaries(s->text.data + from, size, flags, visit, &c);
    if (rc == 0 && c.offset > 0) {
        c.offset += from - s->final_end;
        rc = finalise(s, &c, r);
    }
    choice_free(&c);
    if (rc == 0) rc = render_tail(s, r);
    return rc == 0 && !r->append.failed ? 0 : fail(s, r);
}

int stream_end(RenderStream* s, StreamResult* r) {
    *r = StreamResult{};
    if (s->ended || s->failed) return -1;
    s->ended = 1;
    s->shown_end = s->text.size;
    const char* tail = s->text.data + s->final_end;
    uint32_t size = s->text.size - s->final_end;
    OutputBuffer healed = {};
    if (s->heal_end && size > 0 && heal_into(s, tail, size, &healed) != 0) {
        free(healed.data);
        return fail(s, r);
    }
    const char* last = s->heal_end ? healed.data : tail;
    uint32_t last_size = s->heal_end ? healed.size : size;
    OutputBuffer out = {};
    int rc = last_size > 0 ? render_part(s, last, last_size, &out) : 0;
    if (rc == 0 && !out.failed && s->final_end > 0 && last_size > 0) {
        // Definitions in the last blocks may reach back into final blocks:
        // the whole text decides.
        OutputBuffer input = {};
        output_buffer_append(s->text.data, s->final_end, &input);
        output_buffer_append(last, last_size, &input);
        OutputBuffer whole = {};
        rc = input.failed ? -1
                          : s->entry(input.data, input.size, output_buffer_append, &whole,
                                     s->parse_flags, s->render_flags);
        if (rc == 0 && !whole.failed) settle(s, r, &out, &whole);
        if (whole.failed) rc = -1;
        free(whole.data);
        free(input.data);
    } else if (rc == 0) {
        take_output(s, r, &out);
    }
    if (out.failed) rc = -1;
    free(out.data);
    free(healed.data);
    return rc == 0 && !r->append.failed ? 0 : fail(s, r);
}
