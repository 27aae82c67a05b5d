// HTML_META: one record per code block (where its text sits in the output)
// and the trailer, a NUL byte and the JSON list of those records.
#include <cstdint>
#include <cstdlib>

#include "render/html/html_internal.h"

namespace {

// First allocation; the array doubles when full.
constexpr uint32_t RECORDS_INITIAL = 8;

// Makes room for one more record; returns -1 when the array cannot grow
// (allocation failure or a count past 32 bits).
int reserve_record(HtmlState* s) {
    if (s->record_count < s->record_capacity) return 0;
    if (s->record_capacity > UINT32_MAX / 2) return -1;
    uint32_t capacity = s->record_capacity ? s->record_capacity * 2 : RECORDS_INITIAL;
    if (size_t(capacity) > SIZE_MAX / sizeof(CodeBlockRecord)) return -1;
    void* p = realloc(s->records, size_t(capacity) * sizeof(CodeBlockRecord));
    if (!p) return -1;
    s->records = static_cast<CodeBlockRecord*>(p);
    s->record_capacity = capacity;
    return 0;
}

}  // namespace

void html_record_start(HtmlState* s, const CodeDetail* d) {
    s->record_open = 0;
    if (reserve_record(s) != 0) return;  // this block goes without a record
    code_record_start(&s->records[s->record_count], d, s->out.position);
    s->record_open = 1;
}

void html_record_end(HtmlState* s) {
    if (!s->record_open) return;
    s->records[s->record_count].end = s->out.position;
    s->record_count++;
    s->record_open = 0;
}

void html_write_trailer(HtmlState* s) {
    Writer* w = &s->out;
    writer_byte(w, '\0');
    writer_byte(w, '[');
    for (uint32_t i = 0; i < s->record_count; i++) {
        if (i) writer_byte(w, ',');
        code_record_write_json(w, &s->records[i]);
        writer_byte(w, '}');
    }
    writer_byte(w, ']');
}

void html_records_free(HtmlState* s) {
    for (uint32_t i = 0; i < s->record_count; i++) code_record_free(&s->records[i]);
    if (s->record_open) code_record_free(&s->records[s->record_count]);
    free(s->records);
    s->records = nullptr;
    s->record_count = 0;
    s->record_capacity = 0;
    s->record_open = 0;
}
