// Code-block records: filling from a CodeDetail, the growable list and the
// trailer that writes them as JSON.
#include "render/common/code_records.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// First allocation; the list doubles when full.
constexpr uint32_t RECORDS_INITIAL = 8;

// Makes room for one more record; returns -1 when the list cannot grow
// (allocation failure or a count past 32 bits).
int reserve_record(CodeRecordList* list) {
    if (list->count < list->capacity) return 0;
    if (list->capacity > UINT32_MAX / 2) return -1;
    uint32_t capacity = list->capacity ? list->capacity * 2 : RECORDS_INITIAL;
    if (size_t(capacity) > SIZE_MAX / sizeof(CodeBlockRecord)) return -1;
    void* p = realloc(list->items, size_t(capacity) * sizeof(CodeBlockRecord));
    if (!p) return -1;
    list->items = static_cast<CodeBlockRecord*>(p);
    list->capacity = capacity;
    return 0;
}

uint32_t copy_cut(char* dst, uint32_t max, const AttrString* s) {
    if (!s->data || s->size == 0) return 0;
    uint32_t n = s->size < max ? s->size : max;
    memcpy(dst, s->data, n);
    return n;
}

}  // namespace

void code_record_start(CodeBlockRecord* r, const CodeDetail* d, uint32_t start) {
    memset(r, 0, sizeof *r);
    r->start = start;
    r->language_size = copy_cut(r->language, CODE_RECORD_LANGUAGE_MAX, &d->language);
    r->filename_size = copy_cut(r->filename, CODE_RECORD_FILENAME_MAX, &d->filename);
    if (d->highlights && d->highlight_count > 0 &&
        size_t(d->highlight_count) <= SIZE_MAX / sizeof(uint32_t)) {
        r->highlights =
            static_cast<uint32_t*>(malloc(size_t(d->highlight_count) * sizeof(uint32_t)));
        if (r->highlights) {
            memcpy(r->highlights, d->highlights, size_t(d->highlight_count) * sizeof(uint32_t));
            r->highlight_count = d->highlight_count;
        }
    }
}

void code_record_free(CodeBlockRecord* r) {
    free(r->highlights);
    r->highlights = nullptr;
    r->highlight_count = 0;
}

CodeBlockRecord* code_records_open(CodeRecordList* list, const CodeDetail* d, uint32_t start) {
    list->open = 0;
    if (reserve_record(list) != 0) return nullptr;
    CodeBlockRecord* r = &list->items[list->count];
    code_record_start(r, d, start);
    list->open = 1;
    return r;
}

void code_records_close(CodeRecordList* list, uint32_t end) {
    if (!list->open) return;
    list->items[list->count].end = end;
    list->count++;
    list->open = 0;
}

void code_records_write_trailer(CodeRecordList* list, Writer* w) {
    writer_byte(w, '\0');
    writer_byte(w, '[');
    for (uint32_t i = 0; i < list->count; i++) {
        if (i) writer_byte(w, ',');
        code_record_write_json(w, &list->items[i]);
    }
    writer_byte(w, ']');
}

void code_records_free(CodeRecordList* list) {
    for (uint32_t i = 0; i < list->count; i++) code_record_free(&list->items[i]);
    if (list->open) code_record_free(&list->items[list->count]);
    free(list->items);
    *list = CodeRecordList{};
}

void code_record_write_json(Writer* w, const CodeBlockRecord* r) {
    writer_lit(w, "{\"s\":");
    writer_u32(w, r->start);
    writer_lit(w, ",\"e\":");
    writer_u32(w, r->end);
    if (r->language_size > 0) {
        writer_lit(w, ",\"l\":");
        trailer_json_string(w, r->language, r->language_size);
    }
    if (r->filename_size > 0) {
        writer_lit(w, ",\"f\":");
        trailer_json_string(w, r->filename, r->filename_size);
    }
    if (r->highlight_count > 0) {
        writer_lit(w, ",\"h\":[");
        for (uint32_t i = 0; i < r->highlight_count; i++) {
            if (i) writer_byte(w, ',');
            writer_u32(w, r->highlights[i]);
        }
        writer_byte(w, ']');
    }
    if (r->indent_size > 0) {
        writer_lit(w, ",\"i\":");
        trailer_json_string(w, r->indent, r->indent_size);
    }
    writer_byte(w, '}');
}

void trailer_json_string(Writer* w, const char* bytes, uint32_t n) {
    static const char hex[] = "0123456789abcdef";
    writer_byte(w, '"');
    uint32_t run = 0;
    for (uint32_t i = 0; i < n; i++) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        writer_put(w, bytes + run, i - run);
        run = i + 1;
        switch (c) {
            case '"':
                writer_lit(w, "\\\"");
                break;
            case '\\':
                writer_lit(w, "\\\\");
                break;
            case '\t':
                writer_lit(w, "\\t");
                break;
            case '\n':
                writer_lit(w, "\\n");
                break;
            case '\r':
                writer_lit(w, "\\r");
                break;
            default: {
                char u[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
                writer_put(w, u, 6);
            }
        }
    }
    writer_put(w, bytes + run, n - run);
    writer_byte(w, '"');
}
