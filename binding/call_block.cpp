// Mapped blocks of one call and the output sink that moves into one: fresh
// pages faulted in 2 MiB at a time instead of 4 KiB, and given back at once.
#include "binding/call_block.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

constexpr size_t HUGE_PAGE = size_t(2) << 20;
constexpr size_t MAP_FROM = size_t(4) << 20;

size_t round_up(size_t n) {
    // Adding one less than the page and clearing the low bits works because HUGE_PAGE is a power
    // of two: 5 MiB becomes 6 MiB, 4 MiB stays 4 MiB.
    return (n + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
}

}  // namespace

int call_block_alloc(CallBlock* b, size_t bytes) {
    *b = CallBlock{nullptr, nullptr, 0};
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (call_block_maps(bytes)) {
        // One huge page more, so the data can start on a huge-page boundary.
        size_t length = round_up(bytes) + HUGE_PAGE;
        void* m = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED) return -1;
        uintptr_t base = reinterpret_cast<uintptr_t>(m);
        // The skipped head is always under 2 MiB, so the extra huge page in `length` still leaves
        // `bytes` usable from here.
        uintptr_t at = (base + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
        // The whole mapping, so it stays one area for mremap; only its
        // aligned 2 MiB spans can take huge pages.
        madvise(m, length, MADV_HUGEPAGE);
        *b = CallBlock{reinterpret_cast<char*>(at), m, length};
        return 0;
    }
#endif
    // malloc(0) may return null, which the next line would report as a failure.
    b->data = static_cast<char*>(malloc(bytes ? bytes : 1));
    return b->data ? 0 : -1;
}

bool call_block_maps(size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    return bytes >= MAP_FROM;
#else
    (void)bytes;
    return false;
#endif
}

void call_block_free(CallBlock* b) {
#if defined(__linux__)
    if (b->mapping) munmap(b->mapping, b->mapped);
#endif
    // Data of a mapped block points inside the mapping, so it must never reach free.
    if (!b->mapping) free(b->data);
    *b = CallBlock{nullptr, nullptr, 0};
}

void call_block_trim(CallBlock* b, size_t keep) {
#if defined(__linux__)
    if (!b->mapping) return;
    uintptr_t base = reinterpret_cast<uintptr_t>(b->mapping);
    // The address is rounded, not `keep`, so the last huge page holding kept bytes stays whole.
    uintptr_t from = round_up(reinterpret_cast<uintptr_t>(b->data) + keep);
    if (from < base + b->mapped) {
        munmap(reinterpret_cast<void*>(from), base + b->mapped - from);
        // call_block_free must later unmap only what is left.
        b->mapped = from - base;
    }
#else
    (void)b;
    (void)keep;
#endif
}

void call_block_copy_out(CallBlock* b, char* dest, size_t n) {
    size_t done = 0;
    while (done < n) {
        size_t step = n - done < HUGE_PAGE ? n - done : HUGE_PAGE;
        memcpy(dest + done, b->data + done, step);
        done += step;
#if defined(__linux__)
        if (b->mapping) {
            // Whole pages behind the copy, from the start of the mapping.
            uintptr_t base = reinterpret_cast<uintptr_t>(b->mapping);
            uintptr_t upto = (reinterpret_cast<uintptr_t>(b->data) + done) & ~uintptr_t(4095);
            if (upto > base) madvise(b->mapping, upto - base, MADV_DONTNEED);
        }
#endif
    }
}

void call_output_append(const char* bytes, uint32_t n, void* userdata) {
    CallOutput* out = static_cast<CallOutput*>(userdata);
    if (out->failed) return;
    // The results are made of 32-bit sizes.
    if (uint64_t(out->size) + out->small.size + n >= UINT32_MAX) {
        out->failed = 1;
        out->too_large = 1;
        return;
    }
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (!out->big.data && uint64_t(out->small.size) + n >= MAP_FROM) {
        size_t need = size_t(out->small.size) + n;
        if (call_block_alloc(&out->big, need + need / 2)) {
            out->failed = 1;
            return;
        }
        out->capacity =
            out->big.mapped - size_t(out->big.data - static_cast<char*>(out->big.mapping));
        memcpy(out->big.data, out->small.data, out->small.size);
        out->size = out->small.size;
        free(out->small.data);
        out->small = OutputBuffer{};
    }
    if (out->big.data) {
        size_t need = out->size + n;
        if (need > out->capacity) {
            size_t grow = round_up(need - out->capacity + out->capacity / 2);
            // Growing in place fails when the next pages are taken; that
            // ENOMEM is no allocation failure, so errno is kept.
            int saved = errno;
            void* m = mremap(out->big.mapping, out->big.mapped, out->big.mapped + grow, 0);
            if (m == MAP_FAILED)
                m = mremap(out->big.mapping, out->big.mapped, out->big.mapped + grow,
                           MREMAP_MAYMOVE);
            if (m == MAP_FAILED) {
                out->failed = 1;
                return;
            }
            errno = saved;
            out->big.data =
                static_cast<char*>(m) + (out->big.data - static_cast<char*>(out->big.mapping));
            out->big.mapping = m;
            out->big.mapped += grow;
            out->capacity += grow;
        }
        memcpy(out->big.data + out->size, bytes, n);
        out->size = need;
        return;
    }
#endif
    output_buffer_append(bytes, n, &out->small);
}

int call_output_take(CallOutput* out, CallBlock* block, uint32_t* size) {
    // Each stage records failure in its own flag, so both are checked.
    if (out->failed || out->small.failed) {
        free(out->small.data);
        call_block_free(&out->big);
        *block = CallBlock{nullptr, nullptr, 0};
        *size = 0;
        return -1;
    }
    if (out->big.data) {
        *block = out->big;
        *size = uint32_t(out->size);
    } else {
        *block = CallBlock{out->small.data, nullptr, 0};
        *size = out->small.size;
    }
    return 0;
}
