// Attribute-block tokeniser and its HTML writer.
#include "render/common/attrs.h"

#include <cstring>

#include "render/common/escape.h"

namespace {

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
    if (out->class_size + len < ATTR_CLASS_CAPACITY) {
        memcpy(out->class_text + out->class_size, name, len);
        out->class_size += len;
    }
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
            if (end > p + 1) {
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
        add_entry(out, bound ? ATTR_BOUND : ATTR_VALUE, text + key, key_end - key, text + v,
                  v_end - v);
    }
}

void render_attributes(Writer* w, const char* text, uint32_t size) {
    AttrSet set;
    parse_attributes(text, size, &set);
    if (set.id_size > 0) {
        writer_lit(w, " id=\"");
        escape_html(w, set.id, set.id_size);
        writer_byte(w, '"');
    }
    for (int i = 0; i < set.entry_count; i++) {
        const AttrEntry& e = set.entries[i];
        writer_byte(w, ' ');
        escape_html(w, e.key, e.key_size);
        if (e.kind == ATTR_FLAG) continue;
        writer_lit(w, "=\"");
        escape_html(w, e.value, e.value_size);
        writer_byte(w, '"');
    }
    if (set.class_size > 0) {
        writer_lit(w, " class=\"");
        escape_html(w, set.class_text, set.class_size);
        writer_byte(w, '"');
    }
}
