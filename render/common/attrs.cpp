// Attribute-block tokeniser and its HTML writer.
#include "render/common/attrs.h"

#include <cstring>

#include "render/common/escape.h"
#include "render/common/html_safety.h"

namespace {

// Turns a raw attribute string into HTML attributes in two stages. parse_attributes walks the
// string and fills an AttrSet whose id, keys and values are slices of the input, so the text must
// outlive the set; class names alone are copied, because they are joined. render_attributes then
// hands each result to write_attribute, which checks the name, applies the safe-mode rule, claims
// the name in the AttrNames set and then writes. The claim is the last check, so an attribute
// refused earlier leaves its name free for a later one.
inline bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// Bytes that may end a name besides space, tab and '}'.
enum NameStop { STOP_DOT = 0x1, STOP_EQUALS = 0x2 };

// End of a name starting at p: the first blank, '}' or `stops` byte, or size.
uint32_t name_end(const char* text, uint32_t p, uint32_t size, int stops) {
    for (; p < size; p++) {
        char c = text[p];
        if (is_blank(c) || c == '}') break;
        if ((stops & STOP_DOT) && c == '.') break;
        if ((stops & STOP_EQUALS) && c == '=') break;
    }
    return p;
}

void add_class(AttrSet* out, const char* name, uint32_t len) {
    if (out->class_size != 0 && out->class_size + 1 <= ATTR_CLASS_CAPACITY - 1)
        out->class_text[out->class_size++] = ' ';
    // A name is added whole or not at all, since a shortened class would be a different class. The
    // strict comparison holds class_size to 511.
    if (out->class_size + len < ATTR_CLASS_CAPACITY) {
        memcpy(out->class_text + out->class_size, name, len);
        out->class_size += len;
    }
}

// Each blank-separated word of a class="..." value, as ".word" would add it.
void add_classes(AttrSet* out, const char* value, uint32_t n) {
    uint32_t i = 0;
    while (i < n) {
        while (i < n && is_blank(value[i])) i++;
        uint32_t start = i;
        while (i < n && !is_blank(value[i])) i++;
        if (i > start) add_class(out, value + start, i - start);
    }
}

// Whether key is `name` (ASCII case ignored, as HTML does): class= and id=
// join the ".a" classes and the "#a" id instead of becoming second
// attributes of the same name, which would drop one of them.
bool merges_into(const char* key, uint32_t n, const char* name) {
    uint32_t len = uint32_t(strlen(name));
    if (n != len) return false;
    for (uint32_t i = 0; i < n; i++) {
        char c = key[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != name[i]) return false;
    }
    return true;
}

void add_entry(AttrSet* out, AttrKind kind, const char* key, uint32_t key_size, const char* value,
               uint32_t value_size) {
    if (out->entry_count >= int(ATTR_MAX_ENTRIES)) return;
    out->entries[out->entry_count++] = {kind, key, key_size, value, value_size};
}

}  // namespace

void parse_attributes(const char* text, uint32_t size, AttrSet* out) {
    out->entry_count = 0;
    out->class_size = 0;
    out->id = nullptr;
    out->id_size = 0;
    uint32_t p = 0;
    while (p < size) {
        while (p < size && is_blank(text[p])) p++;
        if (p >= size) break;
        char c = text[p];
        if (c == '.') {
            uint32_t end = name_end(text, p + 1, size, STOP_DOT);
            if (end > p + 1) add_class(out, text + p + 1, end - p - 1);
            p = end;
            continue;
        }
        if (c == '#') {
            uint32_t end = name_end(text, p + 1, size, 0);
            if (end > p + 1 && !out->id) {
                out->id = text + p + 1;
                out->id_size = end - p - 1;
            }
            p = end;
            continue;
        }
        int bound = c == ':';
        uint32_t key = bound ? p + 1 : p;
        uint32_t key_end = name_end(text, key, size, STOP_EQUALS);
        if (key_end == key) {
            p++;  // '=', '}' or a lone ':': skip the byte
            continue;
        }
        if (key_end >= size || text[key_end] != '=') {
            add_entry(out, ATTR_FLAG, text + key, key_end - key, nullptr, 0);
            p = key_end;
            continue;
        }
        uint32_t v = key_end + 1;
        uint32_t v_end;
        if (v < size && (text[v] == '"' || text[v] == '\'')) {
            char quote = text[v++];
            v_end = v;
            while (v_end < size && text[v_end] != quote) v_end++;
            p = v_end < size ? v_end + 1 : size;
        } else {
            v_end = name_end(text, v, size, 0);
            p = v_end;
        }
        if (!bound && merges_into(text + key, key_end - key, "class")) {
            add_classes(out, text + v, v_end - v);
        } else if (!bound && merges_into(text + key, key_end - key, "id")) {
            if (!out->id && v_end > v) {
                out->id = text + v;
                out->id_size = v_end - v;
            }
        } else {
            add_entry(out, bound ? ATTR_BOUND : ATTR_VALUE, text + key, key_end - key, text + v,
                      v_end - v);
        }
    }
}

int attr_name_valid(const char* name, uint32_t n) {
    if (n == 0) return 0;
    for (uint32_t i = 0; i < n; i++) {
        char c = name[i];
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (letter) continue;
        if (i == 0) return 0;
        if ((c >= '0' && c <= '9') || c == '-' || c == '_' || c == ':' || c == '.') continue;
        return 0;
    }
    return 1;
}

namespace {

// FNV-1a over the ASCII-lower-cased name.
uint64_t name_hash(const char* name, uint32_t n) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint32_t i = 0; i < n; i++) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        // The cast keeps a byte above 0x7f from being sign-extended into the upper bits of h where
        // char is signed.
        h = (h ^ uint8_t(c)) * 0x100000001b3ull;
    }
    return h;
}

// Whether a value may be written as it is in safe mode for this attribute.
bool safe_value(SafeAttr rule, const char* value, uint32_t n) {
    switch (rule) {
        case SAFE_ATTR_ID:
            return raw_value_safe(value, n, VALUE_TEXT) && !id_clobbers(value, n);
        case SAFE_ATTR_WORD:
            return raw_value_safe(value, n, VALUE_URL);
        default:
            return raw_value_safe(value, n, VALUE_TEXT);
    }
}

}  // namespace

int attr_names_add(AttrNames* set, const char* name, uint32_t n) {
    uint64_t h = name_hash(name, n);
    // Reads just the first count hashes, so setting count to 0 is all the preparation a new set
    // needs.
    for (uint32_t i = 0; i < set->count; i++)
        if (set->hashes[i] == h) return 0;
    if (set->count == ATTR_NAMES_MAX) return 0;
    set->hashes[set->count++] = h;
    return 1;
}

int write_attribute(Writer* w, AttrNames* names, const char* name, uint32_t name_size,
                    const char* value, uint32_t value_size, int has_value, int safe) {
    if (!attr_name_valid(name, name_size)) return 0;
    SafeAttr rule = SAFE_ATTR_TEXT;
    if (safe) {
        rule = safe_attribute(name, name_size);
        if (rule == SAFE_ATTR_DROP) return 0;
        // An id that would be emptied is no id at all.
        if (rule == SAFE_ATTR_ID && !safe_value(rule, value, value_size)) return 0;
    }
    if (names && !attr_names_add(names, name, name_size)) return 0;
    writer_byte(w, ' ');
    writer_put(w, name, name_size);
    if (!has_value) return 1;
    writer_lit(w, "=\"");
    if (!safe)
        escape_html(w, value, value_size);
    else if (safe_value(rule, value, value_size))
        write_safe_raw_value(w, value, value_size);
    writer_byte(w, '"');
    return 1;
}

void render_attributes(Writer* w, const char* text, uint32_t size, AttrNames* names, int safe) {
    AttrSet set;
    parse_attributes(text, size, &set);
    AttrNames local;
    if (!names) {
        local.count = 0;
        names = &local;
    }
    // Order decides which duplicate wins: a '#' id, once written, shuts out an id=... entry,
    // whereas a written class=... entry shuts out the names collected from dots.
    if (set.id_size > 0) write_attribute(w, names, "id", 2, set.id, set.id_size, 1, safe);
    for (int i = 0; i < set.entry_count; i++) {
        const AttrEntry& e = set.entries[i];
        write_attribute(w, names, e.key, e.key_size, e.value, e.value_size, e.kind != ATTR_FLAG,
                        safe);
    }
    if (set.class_size > 0)
        write_attribute(w, names, "class", 5, set.class_text, set.class_size, 1, safe);
}
