// Table-driven parser cases: runs each row through sink_compact.
#include "support/cases.h"

#include <gtest/gtest.h>

#include "support/sink.h"

// Runs parser test rows through sink_compact and compares the returned string with the expected
// one; contract violations are appended to that string, so they fail a row as well. A failing row
// does not stop the rows after it.
void run_cases(const Case* cases, size_t n) {
    for (size_t i = 0; i < n; i++)
        EXPECT_EQ(sink_compact(cases[i].input, cases[i].flags), cases[i].expected)
            << "input: " << cases[i].input << " flags: " << cases[i].flags;
}

void run_cases(const NamedCase* cases, size_t n) {
    for (size_t i = 0; i < n; i++) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(sink_compact(cases[i].input, cases[i].flags), cases[i].expected)
            << cases[i].input;
    }
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    // n must not be negative: for a non-empty s the cast would ask for a huge size.
    out.reserve(s.size() * size_t(n));
    for (int i = 0; i < n; i++) out += s;
    return out;
}
