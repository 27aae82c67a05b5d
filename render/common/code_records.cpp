// Code-block records: filling from a CodeDetail, the growable list and the
// trailer that writes them as JSON.
#include "render/common/code_records.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "render/common/json.h"
#include "render/common/record_array.h"

namespace {

// First allocation; the list doubles when full.
constexpr uint32_t RECORDS_INITIAL = 8;

// Makes room for one more record; returns -1 when the list cannot grow
// (allocation failure or a count past 32 bits).
int reserve_record(CodeRecordList* list) {
    return record_array_reserve_for(&list->items, list->count, &list->capacity, RECORDS_INITIAL);
}

// Copies at most max bytes and adds no terminator, so the returned size is what bounds the text.
uint32_t copy_cut(char* dst, uint32_t max, const AttrString* s) {
    if (!s->data || s->size == 0) return 0;
    uint32_t n = s->size < max ? s->size : max;
    memcpy(dst, s->data, n);
    return n;
}

}  // namespace

void code_record_start(CodeBlockRecord* r, const CodeDetail* d, uint32_t start) {
    // Zeroing first gives highlights, end and the indent their empty state, so the record can be
    // written or freed even if the allocation below fails.
    memset(r, 0, sizeof *r);
    r->start = start;
    r->language_size = copy_cut(r->language, CODE_RECORD_LANGUAGE_MAX, &d->language);
    r->filename_size = copy_cut(r->filename, CODE_RECORD_FILENAME_MAX, &d->filename);
    // The limit keeps the byte count from wrapping where size_t has 32 bits: 0x40000001 entries of
    // 4 bytes would come out as 4 bytes.
    if (d->highlights && d->highlight_count > 0 &&
        size_t(d->highlight_count) <= SIZE_MAX / sizeof(uint32_t)) {
        r->highlights =
            static_cast<uint32_t*>(malloc(size_t(d->highlight_count) * sizeof(uint32_t)));
        if (r->highlights) {
            memcpy(r->highlights, d->highlights, size_t(d->highlight_count) * sizeof(uint32_t));
            // Set after the copy, so a failed malloc leaves a record without highlights, not a
            // count beside a null pointer.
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
    // Cleared before reserving, so after a failed open code_records_close returns at once and
    // counts nothing.
    list->open = 0;
    if (reserve_record(list) != 0) return nullptr;
    // The record sits at items[count] and is not counted until it is closed. The returned pointer
    // is into the list's array, so a later open that grows the list may invalidate it.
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
    // The NUL byte separates the JSON from what was written before it. The loop stops at count, so
    // a record still open is left out, and an empty list still writes an array.
    writer_byte(w, '\0');
    JsonWriter j;
    json_init(&j, w);
    json_begin_array(&j);
    for (uint32_t i = 0; i < list->count; i++) code_record_write_json(&j, &list->items[i]);
    json_end_array(&j);
}

void code_records_free(CodeRecordList* list) {
    for (uint32_t i = 0; i < list->count; i++) code_record_free(&list->items[i]);
    // An open record lies outside count but may own highlights, so it is released separately.
    if (list->open) code_record_free(&list->items[list->count]);
    free(list->items);
    *list = CodeRecordList{};
}

void code_record_write_json(JsonWriter* j, const CodeBlockRecord* r) {
    json_begin_object(j);
    json_key_lit(j, "s");
    json_value_u32(j, r->start);
    json_key_lit(j, "e");
    json_value_u32(j, r->end);
    // From here on keys are written only when they have content; "s" and "e" are always present.
    if (r->language_size > 0) {
        json_key_lit(j, "l");
        json_value_string(j, r->language, r->language_size);
    }
    if (r->filename_size > 0) {
        json_key_lit(j, "f");
        json_value_string(j, r->filename, r->filename_size);
    }
    if (r->highlight_count > 0) {
        json_key_lit(j, "h");
        json_begin_array(j);
        for (uint32_t i = 0; i < r->highlight_count; i++) json_value_u32(j, r->highlights[i]);
        json_end_array(j);
    }
    if (r->indent_size > 0) {
        json_key_lit(j, "i");
        json_value_string(j, r->indent, r->indent_size);
    }
    json_end_object(j);
}
