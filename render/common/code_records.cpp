// Code-block records: filling from a CodeDetail and writing them as JSON.
#include "render/common/code_records.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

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
