// Fuzz target: UTF-8 validation and repair of input bytes. Checks that the
// valid prefix agrees with a byte-at-a-time decoder, that repair leaves valid
// text unchanged and always yields text that validates whole, and that the
// in-place repair writes the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "render/common/utf8.h"

static void collect(const char* bytes, uint32_t n, void* userdata) {
    static_cast<std::string*>(userdata)->append(bytes, n);
}

// Length of the valid prefix, one sequence at a time.
static uint32_t bytewise_prefix(const unsigned char* s, uint32_t size) {
    uint32_t i = 0;
    while (i < size) {
        unsigned char b = s[i];
        uint32_t need = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (b < 0x80)
            need = 1;
        else if (b >= 0xC2 && b <= 0xDF)
            need = 2;
        else if (b >= 0xE0 && b <= 0xEF)
            need = 3, lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
        else if (b >= 0xF0 && b <= 0xF4)
            need = 4, lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
        if (need == 0 || size - i < need) return i;
        for (uint32_t k = 1; k < need; k++) {
            unsigned char c = s[i + k];
            if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) return i;
        }
        i += need;
    }
    return i;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const char* text = reinterpret_cast<const char*>(data);
    uint32_t n = uint32_t(size);
    uint32_t valid = utf8_valid_prefix(text, n);
    if (valid != bytewise_prefix(data, n)) abort();
    std::string out;
    utf8_repair(text, n, collect, &out);
    if (utf8_valid_prefix(out.data(), uint32_t(out.size())) != out.size()) abort();
    if (valid == n && out != std::string(text, size)) abort();
    if (out.compare(0, valid, text, valid) != 0) abort();
    if (utf8_repaired_size(text, n) != out.size()) abort();
    std::string block(text, size);
    block.resize(out.size());
    utf8_repair_in_place(block.data(), n, uint32_t(block.size()));
    if (block != out) abort();
    return 0;
}
