// Drives the HTML renderer's callbacks directly with hand-built detail
// records, for the html_*_test programs (include from one file per program).
#pragma once

#include <cctype>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "heal/heal.h"
#include "parser/parser.h"
#include "render/html/html.h"
#include "render/html/html_internal.h"
#include "support/capture.h"

// An AttrString split like the parser splits it: "&name;"-style references
// (letters, digits, '#') become entity parts, NUL bytes NUL parts.
struct TestAttr {
    std::string data;
    std::vector<TextType> types;
    std::vector<uint32_t> offsets;
    AttrString view = {};

    explicit TestAttr(const std::string& text) : data(text) {
        uint32_t i = 0, n = uint32_t(data.size());
        while (i < n) {
            TextType t = TEXT_NORMAL;
            uint32_t len = 1;
            if (data[i] == '\0') {
                t = TEXT_NULLCHAR;
            } else if (data[i] == '&') {
                uint32_t j = i + 1;
                while (j < n && (isalnum(uint8_t(data[j])) || data[j] == '#')) j++;
                if (j < n && data[j] == ';' && j > i + 1) {
                    t = TEXT_ENTITY;
                    len = j + 1 - i;
                }
            }
            if (t != TEXT_NORMAL || types.empty() || types.back() != TEXT_NORMAL) {
                types.push_back(t);
                offsets.push_back(i);
            }
            i += len;
        }
        offsets.push_back(n);
        view.data = n ? data.data() : nullptr;
        view.size = n;
        view.part_types = types.data();
        view.part_offsets = offsets.data();
    }
};

// One render driven call by call. Detail records and strings made through it
// live as long as the driver.
struct HtmlDriver {
    Capture capture;
    HtmlState state;
    ParseCallbacks cb;
    std::deque<TestAttr> attrs;
    std::deque<std::string> strings;

    explicit HtmlDriver(uint32_t render_flags = 0) {
        html_state_init(&state, capture_output, &capture, render_flags);
        cb = html_callbacks(0);
    }

    const AttrString& attr(const std::string& text) {
        attrs.emplace_back(text);
        return attrs.back().view;
    }
    // A raw (pointer, size) string that stays alive; null for "".
    const char* raw(const std::string& text) {
        if (text.empty()) return nullptr;
        strings.push_back(text);
        return strings.back().data();
    }

    HtmlDriver& enter(BlockType t, const void* d = nullptr) {
        return check(cb.enter_block(t, d, &state));
    }
    HtmlDriver& leave(BlockType t, const void* d = nullptr) {
        return check(cb.leave_block(t, d, &state));
    }
    HtmlDriver& span(SpanType t, const void* d = nullptr) {
        return check(cb.enter_span(t, d, &state));
    }
    HtmlDriver& end(SpanType t, const void* d = nullptr) {
        return check(cb.leave_span(t, d, &state));
    }
    HtmlDriver& text(const std::string& s, TextType t = TEXT_NORMAL) {
        return check(cb.text(t, s.data(), unsigned(s.size()), &state));
    }
    // A verbatim line as the parser reports it: content, then "\n".
    HtmlDriver& line(const std::string& s, TextType t = TEXT_NORMAL) {
        return text(s, t).text("\n", t);
    }

    // Ends the render as the entry would after a parse returning `result`.
    std::string finish(int result = 0) {
        finished_result = html_state_finish(&state, result);
        done = true;
        return capture.bytes;
    }
    ~HtmlDriver() {
        if (!done) html_state_finish(&state, -1);
    }

    int callback_failures = 0;
    int finished_result = 0;
    bool done = false;

   private:
    HtmlDriver& check(int rc) {
        if (rc != 0) callback_failures++;
        return *this;
    }
};
