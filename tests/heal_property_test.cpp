// Heal on every prefix of realistic documents and of delimiter-dense text:
// it never fails or crashes, and its output stays within a fixed bound of
// the prefix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "heal/heal.h"
#include "parser/parser.h"
#include "support/capture.h"

namespace {

// What heal adds to these texts at most, in bytes: a ")" for an emptied
// destination 1, closers of the runs left open (none here longer than three
// bytes, and few open at once) 3 + 3 + 2 + 2 + 1 + 1 + 2, a code span's
// closer 1, a line feed and "$$" 3, a line feed and a fence of three 4.
// (The closers of longer runs and fences are as long as their openers.)
constexpr size_t kClosersMax = 1 + 3 + 3 + 2 + 2 + 1 + 1 + 1 + 2 + 3 + 4;

// Besides the closers, one backslash per line (a "- >5" line, a "[" or "<"
// escaped where removing it would start a block).
size_t heal_bound(std::string_view prefix) {
    // The last line may lack a line feed, hence the extra one. For an empty prefix the bound is 0
    // + 23 + 1 = 24 bytes.
    size_t lines = size_t(std::count(prefix.begin(), prefix.end(), '\n')) + 1;
    return prefix.size() + kClosersMax + lines;
}

std::string heal(std::string_view text, int* rc, int* calls) {
    Capture out;
    *rc =
        heal_markdown(text.data(), uint32_t(text.size()), capture_output, &out, MODULE_PARSE_FLAGS);
    *calls = out.calls;
    return out.bytes;
}

// Runs from the empty prefix to the whole document, healing each one from scratch, so the work
// grows with the square of the length. An ASSERT leaves only this function, which is why callers
// with more texts to check test HasFatalFailure.
void check_every_prefix(std::string_view doc) {
    for (size_t n = 0; n <= doc.size(); n++) {
        std::string_view prefix = doc.substr(0, n);
        int rc = 0;
        int calls = 0;
        std::string out = heal(prefix, &rc, &calls);
        ASSERT_EQ(rc, 0) << "prefix of " << n << " bytes";
        ASSERT_EQ(calls, out.empty() ? 0 : 1) << "prefix of " << n << " bytes";
        ASSERT_LE(out.size(), heal_bound(prefix)) << "prefix of " << n << " bytes:\n"
                                                  << prefix << "\nhealed:\n"
                                                  << out;
    }
}

// Mixes many constructs so that cuts fall inside link destinations, fences, formulas, table cells
// and tags. The item "- > 50%" is one that gains a backslash. Text added to these raw strings must
// not contain a closing parenthesis followed by a double quote, which would end the literal.
const char kGuide[] = R"(# Streaming guide

Heal keeps **partial output** readable while *text* arrives, with `code`
spans, ~~struck~~ words, __strong__ and _emphasis_, and a [link](https://example.com/docs)
or an ![image](img/diagram.png "Diagram") in between.

## Lists

- first item with **bold text** and a `snippet`
- second item: 10 > 5 and 3 < 4
  1. nested *emphasis* here
  2. nested [reference][ref]
- > 50% of readers skim

> A quote with $x^2 + y_1$ inline math
> and a second line.

```js
function add(a, b) {
  return a * b + a_b; // stars and underscores inside code
}
```

$$
\int_0^1 x^2 \, dx = \frac{1}{3}
$$

| Column | Value |
|:-------|------:|
| `a`    | **1** |
| _b_    | 2     |

Setext heading
--------------

Final paragraph with <span class="note">inline HTML</span> and a snake_case_name.

[ref]: https://example.com/ref
)";

// Adds the harder neighbours: escaped delimiters, a tilde fence, a three-backtick marker inside a
// four-backtick fence, task boxes and nested emphasis. Backslashes reach heal as written, since a
// raw string does not process them.
const char kNotes[] = R"(Release notes
=============

1. **Fixed** a crash when `len == 0` (see [#12](https://example.com/issues/12)).
2. *Faster* heal: ~3x on large inputs; $O(n)$ per call.
3. Escapes: \*not emphasis\*, \_not either\_, and \`no code\`.

* * *

~~~text
tilde fences are plain text to heal ~~
~~~

````markdown
```inner
nested marker
```
````

Math: $$a_1 + a_2$$ and $b_1$.

- [ ] task one
- [x] task two with a **bold _mixed_ closer**
)";

// Places stars, dollars, underscores and hashes inside code spans and a fence, where a cut can
// leave the code open around them.
const char kChat[] = R"(Sure! Here is how to **parse** the file:

1. Open it with `fs.readFileSync(path, "utf8")`.
2. Split on `\n` and skip lines starting with `#`.
3. For each line, match `/^(\w+)=(.*)$/` and store `key_name` pairs.

```python
def parse(text):
    out = {}
    for line in text.splitlines():
        if line.startswith("#"):  # comment **not bold**
            continue
        key, _, value = line.partition("=")
        out[key] = value
    return out
```

The cost is $O(n)$ in the length; see the [docs](https://docs.python.org/3/library/stdtypes.html#str.partition)
for `str.partition`. <kbd>Ctrl</kbd>+<kbd>C</kbd> stops it.

| Step | Time |
|------|------|
| read | 2 ms |
| parse | *5* ms |
)";

TEST(HealProperty, EveryPrefixOfRealisticDocuments) {
    for (std::string_view doc :
         {std::string_view(kGuide), std::string_view(kNotes), std::string_view(kChat)}) {
        check_every_prefix(doc);
        // Without this check the loop would go on to the next document after a failed assertion.
        if (HasFatalFailure()) return;
    }
}

// Deterministic text drawn mostly from the bytes heal reacts to.
std::string dense_text(size_t size, uint32_t seed) {
    static const char kAlphabet[] = "*_$`~\\[](<>)!-=#ab c\n1.";
    std::string s;
    s.reserve(size);
    uint32_t x = seed;
    while (s.size() < size) {
        // Unsigned arithmetic wraps at 32 bits, so a seed gives the same text on each run and a
        // failure can be repeated. The index comes from the upper bits because the low bits of
        // such a generator repeat quickly. The 1 subtracted from sizeof leaves out the terminating
        // zero.
        x = x * 1664525u + 1013904223u;
        s += kAlphabet[(x >> 16) % (sizeof kAlphabet - 1)];
    }
    return s;
}

TEST(HealProperty, EveryPrefixOfDelimiterDenseText) {
    for (uint32_t seed : {1u, 7u, 42u}) {
        // The temporary string lives until the call returns, so the view taken of it stays valid.
        check_every_prefix(dense_text(2500, seed));
        if (HasFatalFailure()) return;
    }
}

TEST(HealProperty, EveryPrefixOfRepeatedConstructs) {
    // Each line gains a backslash, so the bound's per-line term is reached.
    std::string quotes;
    // The full text gains 80 backslashes, far more than the 23 bytes allowed for closers, so only
    // the per-line term keeps it within the bound.
    for (int i = 0; i < 80; i++) quotes += i % 2 ? "1. >= 5\n" : "- > $10\n";
    check_every_prefix(quotes);
    // Long runs of one byte make the prefixes end after odd and even counts alike, which matters
    // where escaping and pairing depend on parity.
    check_every_prefix(std::string(300, '\\') + "``" + std::string(300, '`'));
    // Cuts land first among stars in an open fence, then among underscores after the fence has
    // closed.
    check_every_prefix("```\n" + std::string(200, '*') + "\n```\n" + std::string(200, '_'));
}

}  // namespace
