// Speed of the UTF-8 to UTF-16 transcoder on standard input (wide render
// results): best time of the unit count and of each decoding form.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/common/utf8.h"

namespace {

// Best milliseconds of fn over `runs` calls.
template <typename Fn>
double best_ms(int runs, Fn fn) {
    double best = 1e300;
    for (int r = 0; r < runs; r++) {
        auto start = std::chrono::steady_clock::now();
        fn();
        std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        if (took.count() < best) best = took.count();
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? atoi(argv[1]) : 10;
    std::string text;
    char buf[1 << 16];
    for (size_t n; (n = fread(buf, 1, sizeof buf, stdin)) > 0;) text.append(buf, n);
    uint32_t size = uint32_t(text.size());
    std::vector<char16_t> out(size + 1);
    uint32_t units = 0;
    double count = best_ms(runs, [&] { units = utf8_utf16_length(text.data(), size); });
    printf("  UTF-16 of %.1f MB: count %.2f ms", size / 1048576.0, count);
    const char* names[] = {"base", "ssse3"};
    for (int form = UTF8_SIMD_BASE; form <= utf8_simd_widest(); form++) {
        uint32_t n = 0;
        double ms = best_ms(runs, [&] {
            n = utf8_to_utf16_in_form(text.data(), size, out.data(), Utf8Simd(form));
        });
        if (n != units) return 1;
        printf(", decode (%s) %.2f ms", names[form], ms);
    }
    printf("\n");
    return 0;
}
