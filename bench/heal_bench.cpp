// Native heal benchmark: heals texts of 1, 2, 4 and 8 MB dense in the bytes
// heal reacts to, plus a few repetitive shapes, and prints MB/s per size.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "heal/heal.h"
#include "parser/parser.h"

namespace {

// Same generator as bench/heal.js: an LCG over a delimiter-heavy alphabet;
// a backtick never follows a backtick, so no fence hides the rest.
std::string dense_text(size_t size) {
    static const char kAlphabet[] = "*_$`~\\[(<*_$~[(<]) abcdefgh ij  \n";
    std::string s;
    s.reserve(size);
    uint32_t x = 12345;
    while (s.size() < size) {
        x = x * 1664525u + 1013904223u;
        char c = kAlphabet[(x >> 16) % (sizeof kAlphabet - 1)];
        if (c == '`' && !s.empty() && s.back() == '`') continue;
        s += c;
    }
    return s;
}

// Whole copies of `unit` filling at most `size` bytes.
std::string repeat(const char* unit, size_t size) {
    size_t n = strlen(unit);
    std::string s;
    s.reserve(size);
    while (s.size() + n <= size) s += unit;
    return s;
}

void sink(const char*, uint32_t size, void* userdata) {
    *static_cast<uint32_t*>(userdata) = size;
}

// Best MB/s over enough runs to heal at least 64 MB (and 3 runs).
double measure(const std::string& text) {
    double best = 0;
    size_t done = 0;
    for (int run = 0; run < 3 || done < (64u << 20); run++) {
        uint32_t out = 0;
        auto t0 = std::chrono::steady_clock::now();
        if (heal_markdown(text.data(), uint32_t(text.size()), sink, &out, MODULE_PARSE_FLAGS) != 0)
            return -1;
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        double mbs = double(text.size()) / (1 << 20) / s;
        if (mbs > best) best = mbs;
        done += text.size();
    }
    return best;
}

}  // namespace

int main() {
    const size_t kSizes[] = {1, 2, 4, 8};
    printf("heal, dense text\n");
    for (size_t mb : kSizes) {
        printf("  %zu MB: %.1f MB/s\n", mb, measure(dense_text(mb << 20)));
    }
    struct Shape {
        const char* name;
        const char* unit;
    };
    const Shape kShapes[] = {
        {"backslashes", "\\"},
        {"quote items", "- >5\n"},
        {"open links", "[a]("},
        {"brackets", "["},
        {"stars", "*"},
        {"underscores in parens", "](_"},
        {"math and stars", "$*_\\"},
        {"tags", "<a _"},
        {"closed fences", "```x\ncode\n```\n"},
    };
    printf("heal, repetitive shapes (1 MB / 8 MB)\n");
    for (const Shape& s : kShapes) {
        printf("  %-22s %8.1f / %8.1f MB/s\n", s.name, measure(repeat(s.unit, 1 << 20)),
               measure(repeat(s.unit, 8 << 20)));
    }
    return 0;
}
