// Fuzz target: heal_markdown in the dialect the first three bytes choose,
// checking the output contract (one call, none for an empty text).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_input.h"
#include "heal/heal.h"

namespace {
struct Count {
    uint64_t bytes;
    int calls;
};
void count(const char*, uint32_t n, void* userdata) {
    Count* c = static_cast<Count*>(userdata);
    c->bytes += n;
    c->calls++;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size - 3 > UINT32_MAX) return 0;
    uint32_t flags = fuzz_parse_flags(data);
    data += 3;
    size -= 3;
    Count c = {0, 0};
    int rc = heal_markdown(reinterpret_cast<const char*>(data), uint32_t(size), count, &c, flags);
    if (rc != 0 || c.calls > 1 || (size == 0 && c.calls != 0)) abort();
    return 0;
}
