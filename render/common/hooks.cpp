// Helpers of the renderers' hooks: decoded strings for the caller and the
// test of an external destination.
#include "render/common/hooks.h"

#include "render/common/escape.h"

// Walks an attribute string part by part, appending decoded bytes to the caller's buffer, and
// separately classifies a URL from its leading bytes alone.
int hook_text_of(const AttrString* s, ByteBuffer* out) {
    if (!s->data) return 0;
    // The closing offset equals the size, ending the loop and bounding the last part: offsets 0,
    // 3, 8 with size 8 give parts of 3 and 5 bytes.
    for (uint32_t k = 0; s->part_offsets && s->part_offsets[k] < s->size; k++) {
        uint32_t beg = s->part_offsets[k], end = s->part_offsets[k + 1];
        const char* p = s->data + beg;
        uint32_t n = end - beg;
        char decoded[8];
        if (s->part_types[k] == TEXT_ENTITY) {
            uint32_t len = entity_decode(p, n, decoded);
            // Length 0 means the entity did not decode, so its source bytes are kept.
            if (len) {
                p = decoded;
                n = len;
            }
        } else if (s->part_types[k] == TEXT_NULLCHAR) {
            p = "\xEF\xBF\xBD";
            n = 3;
        }
        if (byte_buffer_append(out, p, n) < 0) return -1;
    }
    return 0;
}

bool url_is_external(const char* url, uint32_t n) {
    if (n >= 2 && url[0] == '/' && url[1] == '/') return true;
    uint32_t i = 0;
    auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (n == 0 || !alpha(url[0])) return false;
    // "mailto:x" returns true at index 6; "a/b:c" stops at the slash, so its later colon never
    // counts.
    for (i = 1; i < n; i++) {
        char c = url[i];
        if (c == ':') return true;
        if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    }
    return false;
}
