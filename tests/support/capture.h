// Output capture for the tests: an OutputFn that keeps every byte handed to
// it and counts the calls (renderers, writer and heal all write through one).
#pragma once

#include <cstdint>
#include <string>

struct Capture {
    std::string bytes;  // everything written, in order
    int calls = 0;      // output calls made
};

// OutputFn; userdata is the Capture.
inline void capture_output(const char* bytes, uint32_t size, void* userdata) {
    Capture* c = static_cast<Capture*>(userdata);
    c->bytes.append(bytes, size);
    c->calls++;
}
