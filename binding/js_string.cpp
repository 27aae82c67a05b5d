// JavaScript strings to and from UTF-8: one-byte and UTF-16 forms made with
// the SIMD transcoders, and V8's own UTF-8 codec where their scratch would
// be too large.
#include "binding/js_string.h"

#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "render/common/utf8.h"

namespace {

// Longest string read through UTF-16, in units: its block holds 2 bytes a
// unit where the UTF-8 copy alone would hold about one, so a call holds at
// most this many bytes more than with V8's UTF-8 encoder.
constexpr uint32_t MAX_INPUT_UNITS = 1u << 25;

// A UTF-16 result needs a scratch of 2 bytes a unit beside V8's string; it
// is made only while that scratch is at most the bytes the call held
// anyway (its input and output) plus this much. Larger results take V8's
// UTF-8 decoder, which needs none.
constexpr uint64_t MAX_SCRATCH_BEYOND_HELD = uint64_t(16) << 20;

// A scratch block written once and dropped within the call. Large ones are
// mapped on their own with huge pages asked for: faulting in megabytes of
// fresh 4 KiB pages costs more than transcoding into them.
struct Scratch {
    char16_t* data;
    void* mapping;  // what munmap takes, or null when data came from malloc
    size_t mapped;
};

constexpr size_t HUGE_PAGE = size_t(2) << 20;

int scratch_alloc(Scratch* s, size_t bytes) {
    *s = Scratch{nullptr, nullptr, 0};
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (bytes >= 2 * HUGE_PAGE) {
        // One huge page more, so the block can start on a huge-page boundary.
        size_t length = (bytes + 2 * HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
        void* m = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m != MAP_FAILED) {
            uintptr_t base = reinterpret_cast<uintptr_t>(m);
            uintptr_t at = (base + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
            madvise(reinterpret_cast<void*>(at), length - (at - base), MADV_HUGEPAGE);
            *s = Scratch{reinterpret_cast<char16_t*>(at), m, length};
            return 0;
        }
    }
#endif
    s->data = static_cast<char16_t*>(malloc(bytes));
    return s->data ? 0 : -1;
}

void scratch_free(Scratch* s) {
#if defined(__linux__)
    if (s->mapping) {
        munmap(s->mapping, s->mapped);
        return;
    }
#endif
    free(s->data);
}

}  // namespace

napi_status make_js_string(napi_env env, char* text, uint32_t size, uint64_t held,
                           napi_value* result) {
    napi_status status;
    if (size == 0) {
        free(text);
        return napi_create_string_latin1(env, "", 0, result);
    }
    Utf8Width width = utf8_width(text, size);
    uint32_t units = width == UTF8_WIDE ? utf8_utf16_length(text, size) : 0;
    Scratch wide = {};
    if (width == UTF8_WIDE && 2 * uint64_t(units) <= held + size + MAX_SCRATCH_BEYOND_HELD)
        scratch_alloc(&wide, size_t(units) * sizeof(char16_t));
    if (width == UTF8_ASCII) {
        status = napi_create_string_latin1(env, text, size, result);
    } else if (width == UTF8_LATIN1) {
        status = napi_create_string_latin1(env, text, utf8_to_latin1_in_place(text, size), result);
    } else if (wide.data) {
        // The text goes before V8 copies the units: a call holds the
        // scratch or the text beside V8's string, never both.
        utf8_to_utf16(text, size, wide.data);
        free(text);
        text = nullptr;
        status = napi_create_string_utf16(env, wide.data, units, result);
        scratch_free(&wide);
    } else {
        status = napi_create_string_utf8(env, text, size, result);
    }
    free(text);
    return status;
}

int read_js_string(napi_env env, napi_value value, JsText* text) {
    *text = JsText{nullptr, 0, nullptr, 0};
    size_t units = 0;
    napi_get_value_string_utf16(env, value, nullptr, 0, &units);
    if (units <= MAX_INPUT_UNITS) {
        // Copied out as UTF-16 (V8 copies without encoding), then encoded
        // over the units in their own block, which is trimmed after; only
        // text dense in three-byte characters needs a second block.
        Scratch block;
        if (scratch_alloc(&block, (units + 1) * sizeof(char16_t))) return -1;
        size_t copied = 0;
        napi_get_value_string_utf16(env, value, block.data, units + 1, &copied);
        uint32_t done = 0;
        uint32_t n = utf16_to_utf8_in_place(block.data, uint32_t(copied), &done);
        char* bytes = reinterpret_cast<char*>(block.data);
        if (done < copied) {
            char* whole = static_cast<char*>(malloc(n + (copied - done) * 3 + 1));
            if (!whole) {
                scratch_free(&block);
                return -1;
            }
            memcpy(whole, bytes, n);
            n += utf16_to_utf8(block.data + done, uint32_t(copied - done), whole + n);
            scratch_free(&block);
            *text = JsText{whole, n, nullptr, 0};
        } else if (block.mapping) {
            // The pages past the text go back at once.
            size_t keep = (reinterpret_cast<uintptr_t>(bytes) + n + HUGE_PAGE) & ~(HUGE_PAGE - 1);
            size_t end = reinterpret_cast<uintptr_t>(block.mapping) + block.mapped;
            if (keep < end) munmap(reinterpret_cast<void*>(keep), end - keep);
            *text = JsText{
                bytes, n, block.mapping,
                keep < end ? keep - reinterpret_cast<uintptr_t>(block.mapping) : block.mapped};
        } else {
            char* trimmed = static_cast<char*>(realloc(bytes, size_t(n) + 1));
            *text = JsText{trimmed ? trimmed : bytes, n, nullptr, 0};
        }
        text->data[n] = '\0';
        return 0;
    }
    // One copy where the text fits a first guess of 1.5 bytes per unit
    // (nearly all documents); a copy that stops within 4 bytes of the end
    // may be cut short, and only then is the exact length asked for and
    // the copy made again.
    size_t room = units + units / 2 + 8;
    char* block = static_cast<char*>(malloc(room));
    size_t copied = 0;
    if (block) napi_get_value_string_utf8(env, value, block, room, &copied);
    if (block && copied + 4 >= room - 1) {
        size_t length = 0;
        napi_get_value_string_utf8(env, value, nullptr, 0, &length);
        room = length + 1;
        char* grown = static_cast<char*>(realloc(block, room));
        if (!grown) free(block);
        block = grown;
        if (grown) napi_get_value_string_utf8(env, value, grown, room, &copied);
    }
    if (!block) return -1;
    if (copied >= UINT32_MAX) {
        free(block);
        text->size = UINT32_MAX;
        return 0;
    }
    *text = JsText{block, uint32_t(copied), nullptr, 0};
    return 0;
}

void free_js_text(JsText* text) {
    Scratch block = {reinterpret_cast<char16_t*>(text->data), text->mapping, text->mapped};
    scratch_free(&block);
    *text = JsText{nullptr, 0, nullptr, 0};
}
