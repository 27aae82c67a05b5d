// The native floor of the benchmark: reads standard input whole, scans it
// twice with memchr, copies it and writes the copy, as any renderer must.
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main() {
    size_t cap = 1 << 16, len = 0;
    char* in = static_cast<char*>(malloc(cap));
    for (;;) {
        if (!in) return 1;
        size_t n = fread(in + len, 1, cap - len, stdin);
        len += n;
        if (len < cap) break;
        cap *= 2;
        char* p = static_cast<char*>(realloc(in, cap));
        if (!p) free(in);
        in = p;
    }
    // Two scans: line ends, then markup-start bytes, each counted so the
    // compiler keeps them.
    size_t count = 0;
    const char* end = in + len;
    const int marks[] = {'\n', '<'};
    for (int c : marks)
        for (const char* p = in; (p = static_cast<const char*>(memchr(p, c, size_t(end - p)))); p++)
            count++;
    char* out = static_cast<char*>(malloc(len + 1));
    if (!out) return 1;
    memcpy(out, in, len);
    free(in);
    if (fwrite(out, 1, len, stdout) != len) return 1;
    free(out);
    return count == size_t(-1);
}
