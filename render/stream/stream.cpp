// The stream renderer: finds the blocks of the open tail that became final,
// renders them once, and renders what stays open with hold-back and heal.
#include "render/stream/stream.h"

#include <cstdlib>
#include <cstring>

#include "heal/heal.h"
#include "parser/boundary.h"
#include "render/common/record_array.h"
#include "render/common/utf8.h"
#include "render/stream/holdback.h"
#include "render/stream/open_lines.h"
#include "render/stream/open_list.h"
#include "render/stream/splice.h"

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

// Calls fn(value) for each entry of `hash`.
template <typename F>
void table_each(const HashTable* t, uint32_t hash, F fn) {
    if (t->capacity == 0) return;
    for (uint32_t i = hash & (t->capacity - 1); t->slots[i].value; i = (i + 1) & (t->capacity - 1))
        if (t->slots[i].hash == hash) fn(t->slots[i].value - 1);
}

void table_put(HashSlot* slots, uint32_t capacity, HashSlot v) {
    uint32_t i = v.hash & (capacity - 1);
    while (slots[i].value) i = (i + 1) & (capacity - 1);
    slots[i] = v;
}

// Adds an entry; the table doubles when half full (the one growth rule of
// the stream's hash tables). Returns 0, or -1 when memory runs out.
int table_add(HashTable* t, uint32_t hash, uint32_t value) {
    if ((uint64_t(t->count) + 1) * 2 > t->capacity) {
        uint32_t capacity = t->capacity ? t->capacity * 2 : 64;
        if (capacity == 0) return -1;
        HashSlot* slots = static_cast<HashSlot*>(calloc(capacity, sizeof(HashSlot)));
        if (!slots) return -1;
        for (uint32_t i = 0; i < t->capacity; i++)
            if (t->slots[i].value) table_put(slots, capacity, t->slots[i]);
        free(t->slots);
        t->slots = slots;
        t->capacity = capacity;
    }
    table_put(t->slots, t->capacity, HashSlot{.hash = hash, .value = value + 1});
    t->count++;
    return 0;
}

// The start of the final part where a bracketed text of this hash first
// appeared, or UINT32_MAX.
uint32_t first_use(const RenderStream* s, uint32_t hash) {
    uint32_t at = UINT32_MAX;
    table_each(&s->labels, hash, [&](uint32_t v) { at = v; });
    return at;
}

// Records a use at part start `at` unless the hash was used before.
int first_use_add(RenderStream* s, uint32_t hash, uint32_t at) {
    return first_use(s, hash) == UINT32_MAX ? table_add(&s->labels, hash, at) : 0;
}

// Calls fn(number) for each final definition whose label hash is `hash`.
template <typename F>
void index_each(const RenderStream* s, uint32_t hash, F fn) {
    table_each(&s->def_index, hash, fn);
}

template <typename T>
void list_add(StreamList<T>* l, const T& v) {
    if (l->failed) return;
    if (record_array_reserve_for(&l->items, l->count, &l->capacity, 16) != 0) {
        l->failed = 1;
        return;
    }
    l->items[l->count++] = v;
}

template <typename T>
void list_free(StreamList<T>* l) {
    free(l->items);
    *l = StreamList<T>{};
}

void buffer_set(OutputBuffer* b, const char* data, uint32_t size) {
    b->size = 0;
    b->failed = 0;
    output_buffer_append(data, size, b);
}

// Short texts that leave the renderer in the states a part usually ends
// in: nothing written (the document start), a top-level block just ended
// with a separator due, and the same after a component (the terminal
// renderer's styles then carry into the next component).
constexpr const char* kLeads[] = {"", "x\n\n", "::x\nx\n::\n\nx\n\n"};
constexpr uint32_t kLeadCount = sizeof kLeads / sizeof kLeads[0];
// Rendered after a part to see the state the part left: a component (its
// colour and the separator before it show carried styles and whether a
// separator is due) and a paragraph.
constexpr char kProbe[] = "::p\ny\n::\n\ny\n";

// Flags of a render that follows the final text: what only the document
// start may hold (byte-order mark, front matter) is not looked for unless
// the final text is empty.
void part_flags(const RenderStream* s, uint32_t start, uint32_t* parse_flags,
                uint32_t* render_flags) {
    *parse_flags = s->parse_flags;
    *render_flags = s->render_flags;
    if (start > 0) {
        *parse_flags &= ~uint32_t(PARSE_FRONTMATTER);
        *render_flags &= ~s->skip_bom_flag;
    }
}

// What a render is for: text becoming final (the highlight hook runs, the
// final pool of heading ids takes its ids), the open tail (no highlight
// hook, ids from a copy of the final pool) or text that was final already
// (a reset or the whole-text check: highlight results are reused).
enum Pass : int { PASS_FINAL = 0, PASS_TAIL = 1, PASS_WHOLE = 2 };

uint64_t hook_hash(HookText code, HookText language, HookText info) {
    uint64_t h = kFnvBasis;
    const HookText parts[3] = {code, language, info};
    for (const HookText& t : parts) {
        h = fnv(h, t.data ? t.data : "", t.size);
        h = fnv(h, "\0", 1);  // keeps ("ab", "") apart from ("a", "b")
    }
    return h;
}

// The caller's highlight hook, seen through the results of final blocks.
int stream_highlight(void* userdata, HookText code, HookText language, HookText info,
                     HookText* out) {
    RenderStream* s = static_cast<RenderStream*>(userdata);
    uint64_t h = hook_hash(code, language, info);
    if (s->pass == PASS_WHOLE) {
        int found = -1;
        table_each(&s->done_index, uint32_t(h), [&](uint32_t k) {
            if (found < 0 && s->done.items[k].hash == h) found = int(k);
        });
        if (found >= 0) {
            const HighlightDone& d = s->done.items[found];
            *out = HookText{s->highlighted.data + d.offset, d.size};
            return d.replaced;
        }
    }
    int rc = s->hooks.highlight(s->hooks.userdata, code, language, info, out);
    if (rc == HOOK_FAILED) return rc;
    HighlightDone d = {.hash = h, .offset = s->highlighted.size, .size = 0, .replaced = rc};
    if (rc == HOOK_REPLACE) {
        output_buffer_append(out->data, out->size, &s->highlighted);
        d.size = out->size;
        *out = HookText{s->highlighted.data + d.offset, d.size};
    }
    list_add(&s->done, d);
    if (s->highlighted.failed || s->done.failed ||
        table_add(&s->done_index, uint32_t(h), s->done.count - 1) != 0)
        return HOOK_FAILED;
    return rc;
}

int stream_rewrite_url(void* userdata, UrlKind kind, HookText url, HookText* out) {
    RenderStream* s = static_cast<RenderStream*>(userdata);
    return s->hooks.rewrite_url(s->hooks.userdata, kind, url, out);
}

// A render with the hooks and heading-id pool the pass asks for.
[[gnu::noinline]] int render_hooked(RenderStream* s, const char* input, uint32_t size,
                                    OutputBuffer* out, uint32_t parse_flags,
                                    uint32_t render_flags) {
    RenderHooks h = s->hooks;
    h.userdata = s;
    h.highlight = s->hooks.highlight && s->pass != PASS_TAIL ? stream_highlight : nullptr;
    h.rewrite_url = s->hooks.rewrite_url ? stream_rewrite_url : nullptr;
    h.heading_ids = nullptr;
    HeadingIds copy = {};
    if (s->carry_ids && s->pass == PASS_FINAL) {
        h.heading_ids = &s->ids;
    } else if (s->carry_ids && s->pass == PASS_TAIL) {
        if (heading_ids_copy(&copy, &s->ids) != 0) return -1;
        h.heading_ids = &copy;
    } else if (s->carry_ids) {
        h.heading_ids = s->whole_ids;
    }
    const CallOptions options = {
        .render_flags = render_flags, .parse_flags = parse_flags, .hooks = &h};
    int rc = s->call(input, size, output_buffer_append, out, &options);
    heading_ids_free(&copy);
    return rc;
}

// One render of the stream's renderer: the plain entry unless the stream
// has hooks or heading ids.
inline int render_call(RenderStream* s, const char* input, uint32_t size, OutputBuffer* out,
                       uint32_t parse_flags, uint32_t render_flags) {
    if (!s->call)
        return s->entry(input, size, output_buffer_append, out, parse_flags, render_flags);
    return render_hooked(s, input, size, out, parse_flags, render_flags);
}

// The definitions a render needs: those whose label matches a bracketed
// text of what is rendered (all of them when a bracketed text spans lines),
// each once. Unused definitions render to nothing, so taking only these
// keeps the output and spares parsing every final definition on every push.
struct DefinitionPick {
    RenderStream* s;
    OutputBuffer* input;
};

void pick_definitions(uint32_t hash, void* userdata) {
    DefinitionPick* p = static_cast<DefinitionPick*>(userdata);
    RenderStream* s = p->s;
    index_each(s, hash, [&](uint32_t k) {
        DefinitionLabel* d = &s->def_info.items[k];
        if (d->stamp == s->render_stamp) return;
        d->stamp = s->render_stamp;
        output_buffer_append(s->defs.data + d->line_begin, d->line_end - d->line_begin, p->input);
    });
}

// Renders the final text's definitions that `lead` and `body` use, then
// the lead text, then `body`, as the text from byte `start` on.
int render_behind(RenderStream* s, const OutputBuffer* lead, const char* body, uint32_t size,
                  OutputBuffer* out, uint32_t start) {
    uint32_t parse_flags, render_flags;
    part_flags(s, start, &parse_flags, &render_flags);
    OutputBuffer input = {};
    if (s->defs.size > 0) {
        s->render_stamp++;
        DefinitionPick pick = {s, &input};
        bool spans =
            lead->size > 0 && scan_text_labels(lead->data, lead->size, pick_definitions, &pick);
        spans = scan_text_labels(body, size, pick_definitions, &pick) || spans;
        if (spans) {
            input.size = 0;
            output_buffer_append(s->defs.data, s->defs.size, &input);
        }
    }
    if (lead->size == 0 && input.size == 0) {
        free(input.data);
        s->work += size;
        return render_call(s, body, size, out, parse_flags, render_flags);
    }
    // The definitions' paragraph gives no output and the blank line after
    // it leaves the next line as it was. It comes first: a lead made of
    // real blocks may hold a later definition of a label, which must not
    // win over the first.
    if (input.size > 0) output_buffer_append("\n", 1, &input);
    output_buffer_append(lead->data, lead->size, &input);
    output_buffer_append(body, size, &input);
    s->work += input.size;
    int rc =
        input.failed ? -1 : render_call(s, input.data, input.size, out, parse_flags, render_flags);
    free(input.data);
    return rc == 0 && !out->failed ? 0 : -1;
}

// The lead's own output behind the current definitions, made when missing
// or when definitions came since (a bracketed text in a lead made of real
// blocks may have become a link).
int lead_output(RenderStream* s) {
    StreamLead* l = &s->lead;
    if (l->output_defs == s->def_info.count || (l->canonical && l->output_defs != UINT32_MAX))
        return 0;
    l->output.size = 0;
    if (l->text.size > 0 && render_behind(s, &l->text, "", 0, &l->output, s->final_end) != 0)
        return -1;
    l->output_defs = s->def_info.count;
    return 0;
}

void lead_set(StreamLead* l, uint32_t short_index) {
    buffer_set(&l->text, kLeads[short_index], uint32_t(strlen(kLeads[short_index])));
    l->canonical = 1;
    l->short_index = short_index;
    l->output_defs = UINT32_MAX;
}

// Renders `body` as the text that follows the final text: behind the
// definitions of the final text and, with a block-separating renderer, the
// lead, whose own output is cut from the front.
int render_part(RenderStream* s, const char* body, uint32_t size, OutputBuffer* out) {
    if (!s->separated || s->lead.text.size == 0) {
        OutputBuffer none = {};
        return render_behind(s, &none, body, size, out, s->final_end);
    }
    if (lead_output(s) != 0) return -1;
    OutputBuffer rendered = {};
    int rc = render_behind(s, &s->lead.text, body, size, &rendered, s->final_end);
    // A definition in `body` can reach back into a lead made of real
    // blocks; the lead's output then differs where that label is, and the
    // output up to there is what the lead gave. Such a step compares with
    // the whole render when the definition becomes final.
    uint32_t cut = 0;
    uint32_t limit = rendered.size < s->lead.output.size ? rendered.size : s->lead.output.size;
    if (rc == 0) {
        while (cut < limit && rendered.data[cut] == s->lead.output.data[cut]) cut++;
        if (cut < s->lead.output.size && s->lead.canonical) rc = -1;
    }
    if (rc == 0) output_buffer_append(rendered.data + cut, rendered.size - cut, out);
    free(rendered.data);
    return rc == 0 && !out->failed ? 0 : -1;
}

// Output of the probe paragraph rendered behind `lead` (its own output cut).
int probe_output(RenderStream* s, const char* lead, uint32_t lead_size, OutputBuffer* out) {
    OutputBuffer text = {}, alone = {}, probed = {};
    output_buffer_append(lead, lead_size, &text);
    OutputBuffer none = {};
    int rc = text.failed ? -1 : render_behind(s, &none, text.data, text.size, &alone, s->final_end);
    output_buffer_append(kProbe, sizeof kProbe - 1, &text);
    if (rc == 0)
        rc =
            text.failed ? -1 : render_behind(s, &none, text.data, text.size, &probed, s->final_end);
    if (rc == 0 && (probed.size < alone.size ||
                    (alone.size && memcmp(probed.data, alone.data, alone.size) != 0)))
        rc = -1;
    if (rc == 0) buffer_set(out, probed.data + alone.size, probed.size - alone.size);
    free(text.data);
    free(alone.data);
    free(probed.data);
    return rc == 0 && !out->failed ? 0 : -1;
}

bool same(const OutputBuffer* a, const char* data, uint32_t size) {
    return a->size == size && (size == 0 || memcmp(a->data, data, size) == 0);
}

// After a part became final: the state the renderer is left in decides the
// next lead. The probe rendered after the part shows it: when it renders as
// after one of the short leads, that lead serves; otherwise (the part ended
// in a block that renders to nothing, say) the part's text joins the lead.
int advance_lead(RenderStream* s, const char* part, uint32_t size, const OutputBuffer* output) {
    if (!s->separated) return 0;
    for (uint32_t i = 0; i < kLeadCount && !s->probes_made; i++)
        if (probe_output(s, kLeads[i], uint32_t(strlen(kLeads[i])), &s->lead_probes[i]) != 0)
            return -1;
    s->probes_made = 1;
    OutputBuffer rendered = {}, probed = {};
    output_buffer_append(part, size, &probed);
    output_buffer_append(kProbe, sizeof kProbe - 1, &probed);
    int rc = probed.failed ? -1 : render_part(s, probed.data, probed.size, &rendered);
    free(probed.data);
    if (rc != 0) {
        free(rendered.data);
        return -1;
    }
    uint32_t match = kLeadCount;
    if (rendered.size >= output->size &&
        (output->size == 0 || memcmp(rendered.data, output->data, output->size) == 0)) {
        const char* probe = rendered.data + output->size;
        uint32_t probe_size = rendered.size - output->size;
        for (uint32_t i = 0; i < kLeadCount && match == kLeadCount; i++)
            if (same(&s->lead_probes[i], probe, probe_size)) match = i;
    }
    free(rendered.data);
    if (match < kLeadCount) {
        if (!s->lead.canonical || s->lead.short_index != match) lead_set(&s->lead, match);
    } else {
        output_buffer_append(part, size, &s->lead.text);
        s->lead.canonical = 0;
        s->lead.output_defs = UINT32_MAX;
    }
    return s->lead.text.failed ? -1 : 0;
}

// A bracketed text that no known definition matches yet: its label hash
// and the boundary after its block.
struct WaitingLabel {
    uint32_t hash;
    uint32_t boundary;
};

// The search over the open tail: which boundary becomes the new end of the
// final text, and what the blocks before it bring.
struct Choice {
    const RenderStream* s;
    uint32_t base;      // where the text searched starts
    uint32_t limit;     // a block ending at or before it has waited long enough
    OutputBuffer defs;  // definition lines since final_end, first of each label only
    StreamList<DefinitionLabel> def_info;  // their labels (offsets into def_labels)
    OutputBuffer def_labels;               // their raw labels
    StreamList<uint32_t> labels;           // hashes of bracketed texts since final_end
    StreamList<WaitingLabel> unresolved;   // those no definition matches yet, still waiting
    bool any_label;                        // a bracketed text spanning lines since final_end
    uint32_t any_label_at;                 // the boundary after the last such text (0: none)
    bool failed;
    // The boundary chosen so far (offset 0: none) and the sizes above there.
    uint32_t offset;
    uint32_t defs_size, def_count, def_labels_size, label_count;
    bool chosen_any_label;
};

// Whether a label of the given hash is among `info` (labels in `bytes`);
// `label` null: any with the hash.
bool among(const StreamList<DefinitionLabel>* info, const OutputBuffer* bytes, uint32_t hash,
           const char* label, uint32_t size) {
    for (uint32_t i = 0; i < info->count; i++) {
        const DefinitionLabel& d = info->items[i];
        if (d.hash != hash) continue;
        if (!label || boundary_label_compare(bytes->data + d.offset, d.size, label, size) == 0)
            return true;
    }
    return false;
}

// A definition of this label is known (final, or earlier in the search).
bool defined(const Choice* c, uint32_t hash, const char* label, uint32_t size) {
    const RenderStream* s = c->s;
    bool found = false;
    index_each(s, hash, [&](uint32_t k) {
        const DefinitionLabel& d = s->def_info.items[k];
        found = found || !label ||
                boundary_label_compare(s->def_labels.data + d.offset, d.size, label, size) == 0;
    });
    return found || among(&c->def_info, &c->def_labels, hash, label, size);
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
            uint32_t begin = c->defs.size;
            output_buffer_append(v->defs + line, v->def_ends[k] - line, &c->defs);
            list_add(&c->def_info, DefinitionLabel{.hash = v->def_hashes[k],
                                                   .offset = c->def_labels.size,
                                                   .size = size,
                                                   .line_begin = begin,
                                                   .line_end = c->defs.size,
                                                   .stamp = 0});
            output_buffer_append(label, size, &c->def_labels);
        }
        line = v->def_ends[k];
    }
    for (uint32_t i = 0; i < v->label_count; i++) list_add(&c->labels, v->labels[i]);
    // New definitions resolve what was waiting for them, and what has
    // waited long enough (its block ends at or before the limit) waits no
    // more.
    StreamList<WaitingLabel>* u = &c->unresolved;
    for (uint32_t i = 0; i < u->count;) {
        bool gone = u->items[i].boundary <= c->limit;
        for (uint32_t k = 0; k < v->def_count && !gone; k++)
            gone = u->items[i].hash == v->def_hashes[k];
        if (gone)
            u->items[i] = u->items[--u->count];
        else
            i++;
    }
    if (v->offset > c->limit) {
        for (uint32_t i = 0; i < v->wanted_count; i++) {
            if (defined(c, v->wanted[i], nullptr, 0)) continue;
            list_add(u, WaitingLabel{.hash = v->wanted[i], .boundary = v->offset});
        }
        if (v->any_label) c->any_label_at = v->offset;
    }
    c->any_label = c->any_label || v->any_label;
    if (c->defs.failed || c->def_info.failed || c->def_labels.failed || c->labels.failed ||
        u->failed) {
        c->failed = true;
        return -1;
    }
    bool settled =
        u->count == 0 && c->any_label_at <= c->limit && c->base + v->offset <= c->s->footnote_at;
    if (settled) {
        c->offset = v->offset;
        c->defs_size = c->defs.size;
        c->def_count = c->def_info.count;
        c->def_labels_size = c->def_labels.size;
        c->label_count = c->labels.count;
        c->chosen_any_label = c->any_label;
    }
    return 0;
}

void choice_free(Choice* c) {
    free(c->defs.data);
    list_free(&c->def_info);
    free(c->def_labels.data);
    list_free(&c->labels);
    list_free(&c->unresolved);
}

// Appends output to the result, to the running hash and to the record of
// the parts appended (`text_start`: where the text it renders begins,
// `lead`: the short lead it was rendered behind).
void take_output(RenderStream* s, StreamResult* r, const char* data, uint32_t size,
                 uint32_t text_start, uint32_t lead) {
    output_buffer_append(data, size, &r->append);
    s->out_hash = fnv(s->out_hash, data, size);
    s->out_size += size;
    s->out_units += utf8_utf16_length(data, size);
    if (size > 0)
        list_add(&s->parts, AppendedPart{.hash = s->out_hash,
                                         .bytes = s->out_size,
                                         .units = s->out_units,
                                         .text_start = text_start,
                                         .lead = lead});
}

// The output appended from part `from` on, extended by `more` (the output
// of the text from `text_start`, rendered behind `lead`), against `fresh`, a
// new render of the text from part `from` on: when they differ (a
// definition reached back to earlier blocks), the result becomes a reset
// that keeps the parts the new render still starts with and carries the
// rest of `fresh`.
void settle(RenderStream* s, StreamResult* r, const OutputBuffer* more, uint32_t from,
            const OutputBuffer* fresh, uint32_t text_start, uint32_t lead) {
    uint64_t base = from ? s->parts.items[from - 1].bytes : 0;
    uint64_t h = from ? s->parts.items[from - 1].hash : kFnvBasis;
    if (fnv(h, fresh->data, fresh->size) == fnv(s->out_hash, more->data, more->size) &&
        base + fresh->size == s->out_size + more->size) {
        take_output(s, r, more->data, more->size, text_start, lead);
        return;
    }
    uint32_t kept = from;
    uint64_t at = base;
    for (; kept < s->parts.count; kept++) {
        const AppendedPart& p = s->parts.items[kept];
        if (p.bytes - base > fresh->size) break;
        h = fnv(h, fresh->data + (at - base), uint32_t(p.bytes - at));
        if (h != p.hash) break;
        at = p.bytes;
    }
    if (kept < s->parts.count) {
        text_start = s->parts.items[kept].text_start;
        lead = s->parts.items[kept].lead;
    }
    r->reset = 1;
    s->resets++;
    s->parts.count = kept;
    s->out_hash = kept ? s->parts.items[kept - 1].hash : kFnvBasis;
    s->out_size = at;
    s->out_units = kept ? s->parts.items[kept - 1].units : 0;
    r->keep_bytes = s->out_size;
    r->keep_units = s->out_units;
    take_output(s, r, fresh->data + (at - base), uint32_t(fresh->size - (at - base)), text_start,
                lead);
}

// The short lead parts are rendered behind now (the empty one for a
// renderer that does not separate blocks).
uint32_t lead_in_use(const RenderStream* s) {
    if (!s->separated) return 0;
    return s->lead.canonical ? s->lead.short_index : NO_SHORT_LEAD;
}

// Renders the final text from part `from` on, to `end`, behind the lead
// that part was rendered behind (the whole text from its start when that
// lead was made of real blocks): what `settle` compares with.
int render_from(RenderStream* s, uint32_t* from, uint32_t end, OutputBuffer* out) {
    const AppendedPart* p = &s->parts.items[*from];
    // Heading ids from a part on depend on every heading before it: the
    // whole text decides them.
    if (p->lead == NO_SHORT_LEAD || s->carry_ids) *from = 0;
    p = &s->parts.items[*from];
    if (*from == 0) {
        // The whole text, as it stands: its own definitions, front matter
        // and byte-order mark at its start.
        s->work += end;
        int rc = render_call(s, s->text.data, end, out, s->parse_flags, s->render_flags);
        return rc == 0 && !out->failed ? 0 : -1;
    }
    uint32_t start = p->text_start;
    OutputBuffer lead = {};
    buffer_set(&lead, kLeads[p->lead], uint32_t(strlen(kLeads[p->lead])));
    OutputBuffer alone = {}, rendered = {};
    int rc = lead.failed ? -1 : 0;
    if (rc == 0 && lead.size > 0) rc = render_behind(s, &lead, "", 0, &alone, start);
    if (rc == 0) rc = render_behind(s, &lead, s->text.data + start, end - start, &rendered, start);
    if (rc == 0 && (rendered.size < alone.size ||
                    (alone.size > 0 && memcmp(rendered.data, alone.data, alone.size) != 0)))
        rc = -1;
    if (rc == 0) output_buffer_append(rendered.data + alone.size, rendered.size - alone.size, out);
    free(lead.data);
    free(alone.data);
    free(rendered.data);
    return rc == 0 && !out->failed ? 0 : -1;
}

// The first appended part that a definition of these labels (or, with
// `any`, of any label) can change: the one holding the first use of one
// of them. UINT32_MAX when there is none.
uint32_t part_reached(const RenderStream* s, const DefinitionLabel* defs, uint32_t count) {
    if (count == 0 || s->parts.count == 0) return UINT32_MAX;
    uint32_t at = s->any_label_at;
    for (uint32_t i = 0; i < count; i++) {
        uint32_t u = first_use(s, defs[i].hash);
        if (u < at) at = u;
    }
    if (at == UINT32_MAX) return UINT32_MAX;
    uint32_t k = s->parts.count - 1;
    while (k > 0 && s->parts.items[k].text_start > at) k--;
    return k;
}

// Moves the boundary chosen by the search: renders the blocks before it,
// records their definitions and bracketed texts, and when those
// definitions can change earlier output, compares a new render from the
// first part they reach.
int finalise(RenderStream* s, Choice* c, StreamResult* r) {
    uint32_t start = s->final_end;
    uint32_t end = start + c->offset;
    const char* region = s->text.data + start;
    OutputBuffer out = {};
    int rc = render_part(s, region, c->offset, &out);
    uint32_t lead = lead_in_use(s);
    uint32_t from = part_reached(s, c->def_info.items, c->def_count);
    if (rc == 0) rc = advance_lead(s, region, c->offset, &out);
    if (rc != 0) {
        free(out.data);
        return -1;
    }
    uint32_t line_base = s->defs.size;
    output_buffer_append(c->defs.data, c->defs_size, &s->defs);
    uint32_t label_base = s->def_labels.size;
    output_buffer_append(c->def_labels.data, c->def_labels_size, &s->def_labels);
    for (uint32_t i = 0; i < c->def_count && rc == 0; i++) {
        DefinitionLabel d = c->def_info.items[i];
        d.offset += label_base;
        d.line_begin += line_base;
        d.line_end += line_base;
        list_add(&s->def_info, d);
        if (s->def_info.failed || table_add(&s->def_index, d.hash, s->def_info.count - 1) != 0)
            rc = -1;
    }
    for (uint32_t i = 0; i < c->label_count && rc == 0; i++)
        rc = first_use_add(s, c->labels.items[i], start);
    if (c->chosen_any_label && s->any_label_at == UINT32_MAX) s->any_label_at = start;
    s->final_end = end;
    if (rc == 0 && (s->defs.failed || s->def_info.failed || s->def_labels.failed)) rc = -1;
    if (rc == 0 && from == UINT32_MAX) {
        take_output(s, r, out.data, out.size, start, lead);
    } else if (rc == 0) {
        // The new render also decides the final pool of heading ids.
        OutputBuffer fresh = {};
        HeadingIds ids = {};
        s->pass = PASS_WHOLE;
        s->whole_ids = &ids;
        rc = render_from(s, &from, end, &fresh);
        s->pass = PASS_FINAL;
        s->whole_ids = nullptr;
        if (rc == 0) settle(s, r, &out, from, &fresh, start, lead);
        if (rc == 0 && s->carry_ids) {
            heading_ids_free(&s->ids);
            s->ids = ids;
        } else {
            heading_ids_free(&ids);
        }
        free(fresh.data);
    }
    free(out.data);
    return rc;
}

// Heals the text after the final text in the stream's dialect (front
// matter only at the document start, as render_part reads it).
int heal_into(RenderStream* s, const char* text, uint32_t size, OutputBuffer* out) {
    s->work += size;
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
    s->pass = PASS_TAIL;
    if (rc == 0 && healed.size > 0) rc = render_part(s, healed.data, healed.size, &r->tail);
    s->pass = PASS_FINAL;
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
    s->lead.output_defs = UINT32_MAX;
    s->lead.canonical = 1;  // the empty lead: the document start
    s->any_label_at = UINT32_MAX;
    s->footnote_at = UINT32_MAX;
}

int stream_render_tail_part(RenderStream* s, const char* body, uint32_t size, OutputBuffer* out) {
    s->pass = PASS_TAIL;
    int rc = render_part(s, body, size, out);
    s->pass = PASS_FINAL;
    return rc;
}

int stream_heal_tail(RenderStream* s, const char* text, uint32_t size, OutputBuffer* out) {
    return heal_into(s, text, size, out);
}

void stream_free(RenderStream* s) {
    open_list_free(&s->open_list);
    open_lines_free(&s->open_lines);
    free(s->text.data);
    free(s->defs.data);
    free(s->def_index.slots);
    list_free(&s->parts);
    list_free(&s->def_info);
    free(s->lead.text.data);
    free(s->lead.output.data);
    for (OutputBuffer& b : s->lead_probes) free(b.data);
    free(s->def_labels.data);
    free(s->labels.slots);
    heading_ids_free(&s->ids);
    list_free(&s->done);
    free(s->done_index.slots);
    free(s->highlighted.data);
    *s = RenderStream{};
}

void stream_use_hooks(RenderStream* s, RenderCall call, int carry_ids) {
    s->call = call;
    s->carry_ids = carry_ids;
}

// A result that keeps all output appended so far.
void result_start(const RenderStream* s, StreamResult* r) {
    *r = StreamResult{};
    r->keep_bytes = s->out_size;
    r->keep_units = s->out_units;
}

int stream_push(RenderStream* s, const char* bytes, uint32_t n, StreamResult* r) {
    result_start(s, r);
    if (s->ended || s->failed) return -1;
    output_buffer_append(bytes, n, &s->text);
    if (s->text.failed) return fail(s, r);
    if ((s->parse_flags & PARSE_FOOTNOTES) && s->footnote_at == UINT32_MAX) {
        uint32_t at = s->footnote_scanned > 0 ? s->footnote_scanned - 1 : 0;
        const char* hit = nullptr;
        for (; at + 1 < s->text.size && !hit; at++)
            if (s->text.data[at] == '[' && s->text.data[at + 1] == '^') hit = s->text.data + at;
        s->footnote_scanned = s->text.size;
        if (hit) s->footnote_at = uint32_t(hit - s->text.data);
    }
    // A tail that is one open list, paragraph or code block renders from
    // its kept items or lines.
    int done = 0;
    if (s->footnote_at == UINT32_MAX &&
        (open_list_tail(s, r, &done) != 0 || (!done && open_lines_tail(s, r, &done) != 0)))
        return fail(s, r);
    if (done) return r->tail.failed ? fail(s, r) : 0;
    // A byte-order mark the renderer skips is no part of the first block.
    uint32_t from = s->final_end;
    if (from == 0 && (s->render_flags & s->skip_bom_flag) && s->text.size >= 3 &&
        memcmp(s->text.data, "\xEF\xBB\xBF", 3) == 0)
        from = 3;
    uint32_t size = s->text.size - from;
    Choice c = {};
    c.s = s;
    c.base = from;
    c.limit = size > kHoldBytes ? size - kHoldBytes : 0;
    uint32_t flags = s->parse_flags;
    if (s->final_end > 0) flags &= ~uint32_t(PARSE_FRONTMATTER);
    s->work += size;
    // A tail long enough to be kept in part is described as it is filed.
    OpenList list = {};
    bool describe = s->footnote_at == UINT32_MAX && !s->carry_ids && size >= KEPT_TAIL_FROM;
    int rc = find_block_boundaries(s->text.data + from, size, flags, visit, &c,
                                   describe ? &list : nullptr);
    if (rc == 0 && c.offset > 0) {
        c.offset += from - s->final_end;
        rc = finalise(s, &c, r);
    }
    choice_free(&c);
    if (rc == 0) rc = render_tail(s, r);
    if (rc == 0 && describe) rc = open_list_keep(s, &list, from);
    if (rc == 0 && describe) rc = open_lines_keep(s, &list, from);
    return rc == 0 && !r->append.failed && !s->parts.failed ? 0 : fail(s, r);
}

int stream_end(RenderStream* s, StreamResult* r) {
    result_start(s, r);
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
    uint32_t lead = lead_in_use(s);
    int rc = last_size > 0 ? render_part(s, last, last_size, &out) : 0;
    if (rc == 0 && !out.failed && s->final_end > 0 && last_size > 0) {
        // Definitions in the last blocks may reach back into final blocks:
        // the whole text decides.
        OutputBuffer input = {};
        output_buffer_append(s->text.data, s->final_end, &input);
        output_buffer_append(last, last_size, &input);
        OutputBuffer whole = {};
        s->work += input.size;
        s->pass = PASS_WHOLE;
        rc = input.failed
                 ? -1
                 : render_call(s, input.data, input.size, &whole, s->parse_flags, s->render_flags);
        s->pass = PASS_FINAL;
        if (rc == 0 && !whole.failed) settle(s, r, &out, 0, &whole, s->final_end, lead);
        if (whole.failed) rc = -1;
        free(whole.data);
        free(input.data);
    } else if (rc == 0) {
        take_output(s, r, out.data, out.size, s->final_end, lead);
    }
    if (out.failed) rc = -1;
    free(out.data);
    free(healed.data);
    if (rc != 0 || r->append.failed || s->parts.failed) return fail(s, r);
    s->final_end = s->text.size;
    return 0;
}
