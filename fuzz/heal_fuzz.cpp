// Fuzz target: heal_markdown in the dialect the first three bytes choose,
// checking the output contract (one call, none for an empty text) and that
// healing the healed text changes nothing (for texts of a few lines).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_input.h"
#include "heal/heal.h"

namespace {
struct Collect {
    std::string bytes;
    int calls;
};
void collect(const char* bytes, uint32_t n, void* userdata) {
    Collect* c = static_cast<Collect*>(userdata);
    c->bytes.append(bytes, n);
    c->calls++;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size - 3 > UINT32_MAX) return 0;
    uint32_t flags = fuzz_parse_flags(data);
    data += 3;
    size -= 3;
    Collect once = {{}, 0};
    int rc =
        heal_markdown(reinterpret_cast<const char*>(data), uint32_t(size), collect, &once, flags);
    if (rc != 0 || once.calls > 1 || (size == 0 && once.calls != 0)) abort();
    // Repairs that chain line by line stop after a bounded number of rounds
    // (heal.cpp): only texts of fewer lines than that must settle in one call.
    size_t lines = 0;
    for (size_t i = 0; i < size; i++) lines += data[i] == '\n' || data[i] == '\r';
    if (lines >= 12) return 0;
    Collect twice = {{}, 0};
    if (heal_markdown(once.bytes.data(), uint32_t(once.bytes.size()), collect, &twice, flags) != 0)
        abort();
    if (twice.bytes != once.bytes) abort();
    return 0;
}
