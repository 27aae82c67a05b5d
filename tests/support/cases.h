// Table-driven parser cases: the case records of the parser tests and the
// loop that checks each row against the recording sink's compact form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// One row: the input, its ParseFlags and the expected sink_compact form.
struct Case {
    const char* input;
    uint32_t flags;
    const char* expected;
};

// A row with a name, traced when it fails (the block tests).
struct NamedCase {
    const char* name;
    const char* input;
    const char* expected;
    uint32_t flags = 0;
};

// Checks every row with EXPECT_EQ; a failure names the input and flags (or
// the row's name and input).
void run_cases(const Case* cases, size_t n);
void run_cases(const NamedCase* cases, size_t n);

// `s` written `n` times over.
std::string repeat(const std::string& s, int n);
