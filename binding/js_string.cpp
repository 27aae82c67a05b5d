// JavaScript strings to and from UTF-8: one-byte and UTF-16 forms made with
// the SIMD transcoders (large ones over the call's own block, not copied),
// and V8's own UTF-8 codec where their scratch would be too large.
#include "binding/js_string.h"

#include <cstdlib>
#include <cstring>

#include "binding/external.h"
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
constexpr uint64_t MAX_SCRATCH_BEYOND_HELD = uint64_t(8) << 20;

}  // namespace

napi_status make_js_string(napi_env env, CallBlock* text, uint32_t size, uint64_t held,
                           napi_value* result) {
    napi_status status = napi_ok;
    char* bytes = text->data;
    if (size == 0) {
        call_block_free(text);
        return napi_create_string_latin1(env, "", 0, result);
    }
    Utf8Width width = utf8_width(bytes, size);
    if (width != UTF8_WIDE) {
        uint32_t n = width == UTF8_ASCII ? size : utf8_to_latin1_in_place(bytes, size);
        if (make_external(env, text, n, EXTERNAL_LATIN1, result))
            status = napi_create_string_latin1(env, bytes, n, result);
        call_block_free(text);
        return status;
    }
    // A block that becomes the string is mapped for the most units the text
    // can decode to (one a byte) and written at once: the pages past the
    // units are never touched and are unmapped when the string takes the
    // block, so the units need not be counted first.
    if (external_possible(EXTERNAL_UTF16, size_t(size) * sizeof(char16_t))) {
        CallBlock direct;
        if (!call_block_alloc(&direct, size_t(size) * sizeof(char16_t))) {
            char16_t* direct_out = reinterpret_cast<char16_t*>(direct.data);
            uint32_t n = utf8_to_utf16(bytes, size, direct_out);
            call_block_free(text);
            if (make_external(env, &direct, n, EXTERNAL_UTF16, result))
                status = napi_create_string_utf16(env, direct_out, n, result);
            call_block_free(&direct);
            return status;
        }
    }
    uint32_t units = utf8_utf16_length(bytes, size);
    size_t wide_bytes = size_t(units) * sizeof(char16_t);
    // A UTF-16 block that becomes the string costs no more than V8's own
    // string would; one that V8 copies is scratch beside it, taken only
    // while it stays within what the call held anyway.
    bool becomes_string = external_possible(EXTERNAL_UTF16, wide_bytes);
    CallBlock wide = {};
    if (becomes_string || wide_bytes <= held + size + MAX_SCRATCH_BEYOND_HELD)
        call_block_alloc(&wide, wide_bytes);
    if (!wide.data) {
        status = napi_create_string_utf8(env, bytes, size, result);
        call_block_free(text);
        return status;
    }
    // The text goes before the string is made: a call holds the UTF-16
    // block or the text beside V8's string, never both.
    char16_t* units_out = reinterpret_cast<char16_t*>(wide.data);
    utf8_to_utf16(bytes, size, units_out);
    call_block_free(text);
    if (make_external(env, &wide, units, EXTERNAL_UTF16, result))
        status = napi_create_string_utf16(env, units_out, units, result);
    call_block_free(&wide);
    return status;
}

int read_js_string(napi_env env, napi_value value, JsText* text) {
    *text = JsText{CallBlock{nullptr, nullptr, 0}, 0};
    size_t units = 0;
    napi_get_value_string_utf16(env, value, nullptr, 0, &units);
    if (units <= MAX_INPUT_UNITS) {
        // Copied out as UTF-16 (V8 copies without encoding), then encoded
        // over the units in their own block, which is trimmed after; only
        // text dense in three-byte characters needs a second block.
        CallBlock block;
        if (call_block_alloc(&block, (units + 1) * sizeof(char16_t))) return -1;
        char16_t* wide = reinterpret_cast<char16_t*>(block.data);
        size_t copied = 0;
        napi_get_value_string_utf16(env, value, wide, units + 1, &copied);
        uint32_t done = 0;
        uint32_t n = utf16_to_utf8_in_place(wide, uint32_t(copied), &done);
        if (done < copied) {
            CallBlock whole;
            if (call_block_alloc(&whole, n + (copied - done) * 3 + 1)) {
                call_block_free(&block);
                return -1;
            }
            memcpy(whole.data, block.data, n);
            n += utf16_to_utf8(wide + done, uint32_t(copied - done), whole.data + n);
            call_block_free(&block);
            block = whole;
        }
        if (block.mapping) {
            call_block_trim(&block, size_t(n) + 1);
        } else {
            char* trimmed = static_cast<char*>(realloc(block.data, size_t(n) + 1));
            if (trimmed) block.data = trimmed;
        }
        block.data[n] = '\0';
        *text = JsText{block, n};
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
    *text = JsText{CallBlock{block, nullptr, 0}, uint32_t(copied)};
    return 0;
}
