// Front matter through libyaml: the pre-check, the event reader, the
// top-level scalar pairs and the iterative conversion to JSON members.
#include "render/common/frontmatter.h"

#include <cstdlib>
#include <cstring>

#include "render/common/byte_buffer.h"
#include "render/common/record_array.h"

namespace {

inline bool is_blank_or_break(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Where a quoted scalar may begin: at the start, after white space or after
// an indicator. Elsewhere a quote is part of a plain scalar ("it's").
inline bool may_start_token(uint8_t prev) {
    return is_blank_or_break(prev) || prev == '[' || prev == '{' || prev == ',' || prev == ':' ||
           prev == '-' || prev == '?';
}

// Index just past the quoted scalar whose opening quote is at p[i].
uint32_t skip_quoted(const uint8_t* p, uint32_t n, uint32_t i) {
    uint8_t quote = p[i++];
    while (i < n) {
        if (quote == '"' && p[i] == '\\') {
            i += 2;
            continue;
        }
        if (p[i] == quote) {
            // '' inside a single-quoted scalar is an escaped quote.
            if (quote == '\'' && i + 1 < n && p[i + 1] == '\'') {
                i += 2;
                continue;
            }
            return i + 1;
        }
        i++;
    }
    return n;
}

bool is_start(yaml_event_type_t t) {
    return t == YAML_SEQUENCE_START_EVENT || t == YAML_MAPPING_START_EVENT;
}

bool is_end(yaml_event_type_t t) {
    return t == YAML_SEQUENCE_END_EVENT || t == YAML_MAPPING_END_EVENT;
}

}  // namespace

int yaml_precheck(const char* text, uint32_t size) {
    if (size > YAML_MAX_SIZE) return -1;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    uint32_t depth = 0;
    uint8_t prev = '\n';
    uint32_t i = 0;
    while (i < size) {
        uint8_t c = p[i];
        if (c == '[' || c == '{') {
            if (++depth > YAML_MAX_DEPTH) return -1;
        } else if (c == ']' || c == '}') {
            if (depth > 0) depth--;
        } else if (c == '#' && is_blank_or_break(prev)) {
            while (i < size && p[i] != '\n') i++;
            continue;
        } else if ((c == '"' || c == '\'') && may_start_token(prev)) {
            i = skip_quoted(p, size, i);
            prev = c;
            continue;
        }
        prev = c;
        i++;
    }
    return 0;
}

int yaml_reader_open(YamlReader* r, const char* text, uint32_t size) {
    r->depth = 0;
    if (!text || size == 0 || yaml_precheck(text, size) != 0) return -1;
    if (!yaml_parser_initialize(&r->parser)) return -1;
    yaml_parser_set_input_string(&r->parser, reinterpret_cast<const unsigned char*>(text), size);
    const yaml_event_type_t expected[3] = {YAML_STREAM_START_EVENT, YAML_DOCUMENT_START_EVENT,
                                           YAML_MAPPING_START_EVENT};
    for (yaml_event_type_t want : expected) {
        yaml_event_t event;
        if (!yaml_parser_parse(&r->parser, &event)) {
            yaml_parser_delete(&r->parser);
            return -1;
        }
        yaml_event_type_t got = event.type;
        yaml_event_delete(&event);
        if (got != want) {
            yaml_parser_delete(&r->parser);
            return -1;
        }
    }
    r->depth = 1;
    return 0;
}

int yaml_reader_next(YamlReader* r, yaml_event_t* event) {
    if (!yaml_parser_parse(&r->parser, event)) return -1;
    yaml_event_type_t t = event->type;
    // Inside the top-level mapping only nodes and collection ends can come.
    bool bad = t == YAML_STREAM_END_EVENT || t == YAML_NO_EVENT || t == YAML_DOCUMENT_END_EVENT ||
               t == YAML_DOCUMENT_START_EVENT || t == YAML_STREAM_START_EVENT;
    if (is_start(t) && ++r->depth > YAML_MAX_DEPTH) bad = true;
    if (is_end(t)) r->depth--;
    if (bad) {
        yaml_event_delete(event);
        return -1;
    }
    return 0;
}

void yaml_reader_close(YamlReader* r) {
    yaml_parser_delete(&r->parser);
}

void yaml_top_scalars(const char* text, uint32_t size, YamlScalarFn fn, void* userdata) {
    YamlReader r;
    if (yaml_reader_open(&r, text, size) != 0) return;
    for (;;) {
        yaml_event_t key;
        if (yaml_reader_next(&r, &key) != 0) break;
        if (key.type != YAML_SCALAR_EVENT) {
            yaml_event_delete(&key);
            break;
        }
        yaml_event_t value;
        if (yaml_reader_next(&r, &value) != 0) {
            yaml_event_delete(&key);
            break;
        }
        if (value.type == YAML_SCALAR_EVENT)
            fn(reinterpret_cast<const char*>(key.data.scalar.value),
               uint32_t(key.data.scalar.length),
               reinterpret_cast<const char*>(value.data.scalar.value),
               uint32_t(value.data.scalar.length), userdata);
        yaml_event_delete(&value);
        yaml_event_delete(&key);
        // A nested value is skipped whole: read until the depth is back.
        bool ok = true;
        while (ok && r.depth > 1) {
            yaml_event_t e;
            ok = yaml_reader_next(&r, &e) == 0;
            if (ok) yaml_event_delete(&e);
        }
        if (!ok) break;
    }
    yaml_reader_close(&r);
}

namespace {

// ---- Conversion to JSON ----

// A named node already written: its JSON is output[start, end).
struct Anchor {
    char* name;  // owned, NUL-terminated
    uint32_t start;
    uint32_t end;
    int complete;  // 0 while the anchored collection is still open
};

// Anchors by name: an array in definition order and an open-addressing
// index over it (a later definition of a name replaces the earlier one).
// First allocation of the anchor list; it doubles when full.
constexpr uint32_t ANCHORS_INITIAL = 8;

struct AnchorTable {
    Anchor* items;
    uint32_t count;
    uint32_t capacity;
    int32_t* slots;       // index into items, -1 when empty
    uint32_t slot_count;  // a power of two, at least twice count
};

uint32_t name_hash(const char* name) {
    uint32_t h = 2166136261u;
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(name); *p; p++)
        h = (h ^ *p) * 16777619u;
    return h;
}

// Slot holding `name`, or the empty slot where it would go.
uint32_t find_slot(const AnchorTable* t, const char* name) {
    uint32_t mask = t->slot_count - 1;
    for (uint32_t s = name_hash(name) & mask;; s = (s + 1) & mask) {
        int32_t k = t->slots[s];
        if (k < 0 || strcmp(t->items[k].name, name) == 0) return s;
    }
}

int grow_slots(AnchorTable* t) {
    uint32_t count = t->slot_count ? t->slot_count * 2 : 16;
    int32_t* slots = static_cast<int32_t*>(malloc(size_t(count) * sizeof(int32_t)));
    if (!slots) return -1;
    for (uint32_t s = 0; s < count; s++) slots[s] = -1;
    free(t->slots);
    t->slots = slots;
    t->slot_count = count;
    // Re-index the latest definition of every name (later ones win).
    for (uint32_t k = 0; k < t->count; k++) t->slots[find_slot(t, t->items[k].name)] = int32_t(k);
    return 0;
}

// Adds a definition; returns its index or -1 on allocation failure.
int32_t anchor_define(AnchorTable* t, const char* name, uint32_t start) {
    if (record_array_reserve_for(&t->items, t->count, &t->capacity, ANCHORS_INITIAL) != 0)
        return -1;
    if ((t->count + 1) * 2 > t->slot_count && grow_slots(t) != 0) return -1;
    size_t len = strlen(name);
    char* copy = static_cast<char*>(malloc(len + 1));
    if (!copy) return -1;
    memcpy(copy, name, len + 1);
    int32_t k = int32_t(t->count++);
    t->items[k] = Anchor{copy, start, start, 0};
    t->slots[find_slot(t, copy)] = k;
    return k;
}

const Anchor* anchor_find(const AnchorTable* t, const char* name) {
    if (t->slot_count == 0) return nullptr;
    int32_t k = t->slots[find_slot(t, name)];
    return k < 0 ? nullptr : &t->items[k];
}

void anchor_table_free(AnchorTable* t) {
    for (uint32_t k = 0; k < t->count; k++) free(t->items[k].name);
    free(t->items);
    free(t->slots);
    *t = AnchorTable{};
}

// One open collection of the conversion.
struct Frame {
    int is_mapping;
    int expect_key;  // mappings: the next event is a key (or the end)
    int32_t anchor;  // definition completed when the collection closes, or -1
};

struct Conversion {
    ByteBuffer buffer;  // the members, written here first (all or nothing)
    Writer out;         // into buffer; out.position is an offset in it
    JsonWriter json;
    AnchorTable anchors;
    uint32_t alias_budget;  // bytes aliases may still copy
    Frame frames[YAML_MAX_DEPTH + 1];
    uint32_t depth;  // frames in use
    int pairs;       // top-level pairs written
};

bool equals_lower(const char* text, size_t n, const char* word) {
    if (strlen(word) != n) return false;
    for (size_t i = 0; i < n; i++) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != word[i]) return false;
    }
    return true;
}

// Only untagged plain scalars (or those tagged with a type other than
// !!str) are typed; quoted and block scalars are strings as YAML says.
void scalar_to_json(JsonWriter* j, const yaml_event_t* e) {
    const char* text = reinterpret_cast<const char*>(e->data.scalar.value);
    size_t n = e->data.scalar.length;
    const char* tag = reinterpret_cast<const char*>(e->data.scalar.tag);
    bool typed =
        e->data.scalar.style == YAML_PLAIN_SCALAR_STYLE && !(tag && strcmp(tag, YAML_STR_TAG) == 0);
    if (typed) {
        if (n == 0 || (n == 1 && text[0] == '~') || equals_lower(text, n, "null")) {
            json_value_null(j);
            return;
        }
        if (equals_lower(text, n, "true") || equals_lower(text, n, "yes") ||
            equals_lower(text, n, "on")) {
            json_value_bool(j, true);
            return;
        }
        if (equals_lower(text, n, "false") || equals_lower(text, n, "no") ||
            equals_lower(text, n, "off")) {
            json_value_bool(j, false);
            return;
        }
        // JSON numbers without exponent; "+1", "007", ".5", "1." and the
        // like are not JSON and stay strings.
        if (!memchr(text, 'e', n) && !memchr(text, 'E', n) && json_is_number(text, uint32_t(n))) {
            json_value_raw(j, text, uint32_t(n));
            return;
        }
    }
    json_value_string(j, text, uint32_t(n));
}

const char* event_anchor(const yaml_event_t* e) {
    const yaml_char_t* a = nullptr;
    if (e->type == YAML_SCALAR_EVENT) a = e->data.scalar.anchor;
    if (e->type == YAML_SEQUENCE_START_EVENT) a = e->data.sequence_start.anchor;
    if (e->type == YAML_MAPPING_START_EVENT) a = e->data.mapping_start.anchor;
    return reinterpret_cast<const char*>(a);
}

// Writes the JSON of a completed anchor again. The separator is written
// first; the anchored range may begin with the "," it had, which is
// skipped. Copies in pieces that fit the writer's buffer, so a flush
// (which may move buffer.data) never happens during a copy.
int write_alias(Conversion* c, const char* name) {
    const Anchor* a = name ? anchor_find(&c->anchors, name) : nullptr;
    if (!a || !a->complete) return -1;  // unknown, or an alias inside its own anchor
    writer_flush(&c->out);
    if (c->buffer.size != c->out.position) return -1;  // an append was lost
    uint32_t start = a->start, end = a->end;
    if (start < end && c->buffer.data[start] == ',') start++;
    uint32_t n = end - start;
    if (n > c->alias_budget) return -1;
    c->alias_budget -= n;
    json_separator(&c->json);
    while (n > 0) {
        if (c->out.used == WRITER_BUFFER_SIZE) writer_flush(&c->out);
        uint32_t room = WRITER_BUFFER_SIZE - c->out.used;
        uint32_t piece = n < room ? n : room;
        writer_put(&c->out, c->buffer.data + start, piece);
        start += piece;
        n -= piece;
    }
    return 0;
}

// After a node in value position is complete: a mapping waits for a key.
void value_done(Conversion* c) {
    Frame* top = &c->frames[c->depth - 1];
    if (top->is_mapping) top->expect_key = 1;
}

int open_collection(Conversion* c, const yaml_event_t* e) {
    if (c->depth > YAML_MAX_DEPTH) return -1;
    uint32_t start = c->out.position;
    bool mapping = e->type == YAML_MAPPING_START_EVENT;
    if (mapping)
        json_begin_object(&c->json);
    else
        json_begin_array(&c->json);
    int32_t anchor = -1;
    const char* name = event_anchor(e);
    if (name && (anchor = anchor_define(&c->anchors, name, start)) < 0) return -1;
    c->frames[c->depth++] = Frame{mapping, 1, anchor};
    return 0;
}

void close_collection(Conversion* c) {
    Frame* top = &c->frames[--c->depth];
    if (top->is_mapping)
        json_end_object(&c->json);
    else
        json_end_array(&c->json);
    if (top->anchor >= 0) {
        Anchor* a = &c->anchors.items[top->anchor];
        a->end = c->out.position;
        a->complete = 1;
    }
    value_done(c);
}

// One event inside the top-level mapping. 1 when that mapping has ended,
// 0 to go on, -1 on failure.
int convert_event(Conversion* c, const yaml_event_t* e) {
    Frame* top = &c->frames[c->depth - 1];
    if (top->is_mapping && top->expect_key) {
        if (e->type == YAML_MAPPING_END_EVENT) {
            if (c->depth == 1) return 1;
            close_collection(c);
            return 0;
        }
        // A key is always a string, whatever it looks like ("1: a").
        if (e->type != YAML_SCALAR_EVENT) return -1;
        json_key(&c->json, reinterpret_cast<const char*>(e->data.scalar.value),
                 uint32_t(e->data.scalar.length));
        top->expect_key = 0;
        if (c->depth == 1) c->pairs++;
        return 0;
    }
    switch (e->type) {
        case YAML_SEQUENCE_END_EVENT:
            if (top->is_mapping) return -1;
            close_collection(c);
            return 0;
        case YAML_SCALAR_EVENT: {
            uint32_t start = c->out.position;
            scalar_to_json(&c->json, e);
            const char* name = event_anchor(e);
            if (name) {
                int32_t k = anchor_define(&c->anchors, name, start);
                if (k < 0) return -1;
                c->anchors.items[k].end = c->out.position;
                c->anchors.items[k].complete = 1;
            }
            value_done(c);
            return 0;
        }
        case YAML_ALIAS_EVENT:
            if (write_alias(c, reinterpret_cast<const char*>(e->data.alias.anchor)) != 0) return -1;
            value_done(c);
            return 0;
        case YAML_SEQUENCE_START_EVENT:
        case YAML_MAPPING_START_EVENT:
            return open_collection(c, e);
        default:
            return -1;
    }
}

}  // namespace

int frontmatter_to_json(JsonWriter* j, const char* text, uint32_t size) {
    YamlReader r;
    if (yaml_reader_open(&r, text, size) != 0) return 0;
    // Large (the writer's buffer, the frames); on the heap, not the stack.
    Conversion* c = static_cast<Conversion*>(calloc(1, sizeof(Conversion)));
    if (!c) {
        yaml_reader_close(&r);
        return 0;
    }
    writer_init(&c->out, byte_buffer_output, &c->buffer);
    json_init_members(&c->json, &c->out);
    uint64_t budget = uint64_t(size) * YAML_ALIAS_FACTOR + YAML_ALIAS_SLACK;
    c->alias_budget = budget > UINT32_MAX ? UINT32_MAX : uint32_t(budget);
    c->frames[0] = Frame{1, 1, -1};
    c->depth = 1;
    int status = 0;
    while (status == 0) {
        yaml_event_t e;
        if (yaml_reader_next(&r, &e) != 0) {
            status = -1;
            break;
        }
        status = convert_event(c, &e);
        yaml_event_delete(&e);
    }
    yaml_reader_close(&r);
    writer_flush(&c->out);
    int pairs = 0;
    // Every append must have landed, or the members are incomplete.
    if (status == 1 && c->buffer.size == c->out.position && c->pairs > 0) {
        json_members_raw(j, c->buffer.data, c->buffer.size);
        pairs = c->pairs;
    }
    anchor_table_free(&c->anchors);
    byte_buffer_free(&c->buffer);
    free(c);
    return pairs;
}
