// Link reference definitions: which paragraph starts are definitions, how
// labels match, the duplicate rule, the output budget, and that many
// definitions stay cheap.
#include "parser/refdefs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/context.h"
#include "support/callbacks.h"

namespace {

// Each message is stored as its own string, so a test can check both how many times the parser
// logged and what it said. `userdata` must be a vector of strings, which is what Doc hands to
// context_setup.
void collect_log(const char* message, void* userdata) {
    static_cast<std::vector<std::string>*>(userdata)->push_back(message);
}

// A context over one document whose lines form one paragraph: leading and
// trailing spaces and tabs trimmed, as the block phase leaves them.
struct Doc {
    // Line ranges and destinations are offsets into this string, and single-line labels and titles
    // point straight into it, so it must not change or move while `ctx` is in use.
    std::string text;
    std::vector<BlockLine> lines;
    std::vector<std::string> log;
    ParserContext ctx;

    // Splits the text at "\n" and records each line as a trimmed half-open range. For " a \nb" the
    // first line is {1,2} and the second {4,5}.
    explicit Doc(std::string t) : text(std::move(t)) {
        ParseCallbacks cb = {0,           0,           ignore_block, ignore_block, ignore_span,
                             ignore_span, ignore_text, collect_log,  nullptr,      nullptr};
        context_setup(&ctx, text.data(), uint32_t(text.size()), &cb, &log);
        uint32_t i = 0;
        // The bound is inclusive so that an empty text still gives one line, {0,0}, and a text
        // ending in "\n" gives a final empty line after it.
        while (i <= text.size()) {
            uint32_t e = i;
            while (e < text.size() && text[e] != '\n') e++;
            uint32_t b = i;
            while (b < e && (text[b] == ' ' || text[b] == '\t')) b++;
            // Trimming from the right stops at `b`, which has already passed the leading blanks. A
            // line of blanks alone therefore becomes an empty range at its end rather than one
            // whose end lies before its start.
            uint32_t t = e;
            while (t > b && (text[t - 1] == ' ' || text[t - 1] == '\t')) t--;
            lines.push_back({b, t});
            if (e == text.size()) break;
            i = e + 1;
        }
    }
    // Releases the label and title copies that definitions own. One test has already freed them by
    // the time this runs, so free_ref_defs has to accept repeated calls.
    ~Doc() { free_ref_defs(&ctx); }

    // Returns how many leading lines were taken as definitions. The odd starting value matches no
    // expected count, so a call that leaves `consumed` unwritten shows up as a failure.
    uint32_t consume() {
        uint32_t consumed = 12345;
        EXPECT_EQ(consume_ref_defs(&ctx, lines.data(), uint32_t(lines.size()), &consumed), 0);
        return consumed;
    }
    // Gives the destination as written: backslashes stay in, while the angle brackets lie outside
    // the range.
    std::string dest(const RefDef& d) const {
        return text.substr(d.dest_beg, d.dest_end - d.dest_beg);
    }
    // Needs build_ref_table to have run, otherwise it finds nothing. A hit also spends part of the
    // context's output budget, so repeating a lookup is not free of effects.
    const RefDef* find(const std::string& label) {
        return lookup_reference(&ctx, label.data(), uint32_t(label.size()));
    }
};

// An in-place label is followed directly by the rest of the document, so its size, not a
// terminator, marks the end.
std::string label_of(const RefDef& d) {
    return std::string(d.label, d.label_size);
}
// A null title and an empty one both come back as "", so comparisons made through this helper
// cannot tell them apart.
std::string title_of(const RefDef& d) {
    return d.title ? std::string(d.title, d.title_size) : "";
}

// Expected text in raw form: escapes are kept, a line break in a label reads as a space, and a
// line break in a title stays "\n".
struct Def {
    std::string label, dest, title;
};

// `consumed` counts lines, not definitions: "[a]:\n/u\n\"t\"" is one definition over three lines.
// A count of 0 means the whole paragraph stays text.
struct ConsumeCase {
    const char* name;
    std::string input;
    uint32_t consumed;
    std::vector<Def> defs;
};

// A bad title has two outcomes. On the destination's own line, as in "[a]: /u 'title' x", it
// spoils the definition. On the next line it is merely left to the paragraph, and the definition
// above it stands with one line consumed.
TEST(ConsumeRefDefs, Syntax) {
    const std::string l999(999, 'x');
    std::string e999;
    // Each step adds one code point of two bytes, giving 1998 bytes. The label is still accepted,
    // which shows that the limit of 999 counts code points.
    for (int i = 0; i < 999; i++) e999 += "\xC3\xA9";
    // In the cases across a line break, the break itself is a unit: 500 + 1 + 498 = 999 is
    // accepted and 500 + 1 + 499 = 1000 is not.
    const ConsumeCase cases[] = {
        {"simple", "[Foo Bar]: /u", 1, {{"Foo Bar", "/u", ""}}},
        {"no space after colon", "[a]:/u", 1, {{"a", "/u", ""}}},
        {"text after title", "[a]: /u 'title' x", 0, {}},
        {"title line with trailing text stays paragraph",
         "[a]: /u\n'title' x",
         1,
         {{"a", "/u", ""}}},
        {"title on next line", "[a]: /u\n'title'", 2, {{"a", "/u", "title"}}},
        {"double quoted", "[a]: /u \"t\"", 1, {{"a", "/u", "t"}}},
        {"parenthesised", "[a]: /u (t)", 1, {{"a", "/u", "t"}}},
        {"open paren inside paren title", "[a]: /u (t(x))", 0, {}},
        {"escaped quote in title", "[a]: /u 't\\'s'", 1, {{"a", "/u", "t\\'s"}}},
        {"multi-line title", "[a]: /u 'one\ntwo'", 2, {{"a", "/u", "one\ntwo"}}},
        {"multi-line title then text", "[a]: /u 'one\ntwo' x", 0, {}},
        {"unterminated title on next line", "[a]: /u\n'never", 1, {{"a", "/u", ""}}},
        {"title needs a blank before it", "[a]: <u>'t'", 0, {}},
        {"quotes inside bare destination", "[a]: /u'x'", 1, {{"a", "/u'x'", ""}}},
        {"destination on next line", "[a]:\n/u", 2, {{"a", "/u", ""}}},
        {"destination and title on next lines", "[a]:\n/u\n\"t\"", 3, {{"a", "/u", "t"}}},
        {"no destination", "[a]:", 0, {}},
        {"angle destination", "[a]: <b c>", 1, {{"a", "b c", ""}}},
        {"angle with escaped >", "[a]: <b\\>c>", 1, {{"a", "b\\>c", ""}}},
        {"empty angle destination", "[a]: <>", 1, {{"a", "", ""}}},
        {"unclosed angle", "[a]: <b", 0, {}},
        {"< inside angle", "[a]: <b<c>", 0, {}},
        {"text after angle", "[a]: <b>x", 0, {}},
        {"balanced parens", "[a]: /u(x(y))", 1, {{"a", "/u(x(y))", ""}}},
        {"unbalanced paren", "[a]: /u(", 0, {}},
        {"unmatched close paren ends destination", "[a]: /u)", 0, {}},
        {"escaped paren stays", "[a]: /u\\)", 1, {{"a", "/u\\)", ""}}},
        {"32 nested parens",
         "[a]: " + std::string(32, '(') + std::string(32, ')'),
         1,
         {{"a", std::string(32, '(') + std::string(32, ')'), ""}}},
        {"33 nested parens", "[a]: " + std::string(33, '(') + std::string(33, ')'), 0, {}},
        {"space before colon", "[a] : /u", 0, {}},
        {"empty label", "[]: /u", 0, {}},
        {"blank label", "[  ]: /u", 0, {}},
        {"Unicode space label", "[\xC2\xA0]: /u", 0, {}},
        {"label trimmed of Unicode space", "[\xE3\x80\x80x ]: /u", 1, {{"x", "/u", ""}}},
        {"blanks inside and around a label", "[ \tFoo\t Bar  ]: /u", 1, {{"Foo\t Bar", "/u", ""}}},
        {"code point after an ASCII run", "[ab\xC3\xA9 ]: /u", 1, {{"ab\xC3\xA9", "/u", ""}}},
        {"unescaped [ in label", "[a[b]: /u", 0, {}},
        {"escaped brackets in label", "[a\\[b\\]]: /u", 1, {{"a\\[b\\]", "/u", ""}}},
        {"multi-line label", "[foo\nbar]: /u", 2, {{"foo bar", "/u", ""}}},
        {"label on its own line", "[\nfoo\n]: /u", 3, {{"foo", "/u", ""}}},
        {"several definitions",
         "[a]: /u\n[b]: /v 't'\npara",
         2,
         {{"a", "/u", ""}, {"b", "/v", "t"}}},
        {"stops at first non-definition", "[a]: /u\nx\n[b]: /v", 1, {{"a", "/u", ""}}},
        {"first line not a definition", "x\n[a]: /u", 0, {}},
        {"999-unit label", "[" + l999 + "]: /u", 1, {{l999, "/u", ""}}},
        {"1000-unit label", "[" + l999 + "x]: /u", 0, {}},
        {"999 two-byte code points", "[" + e999 + "]: /u", 1, {{e999, "/u", ""}}},
        {"1000 units across a line break",
         "[" + std::string(500, 'x') + "\n" + std::string(499, 'y') + "]: /u",
         0,
         {}},
        {"999 units across a line break",
         "[" + std::string(500, 'x') + "\n" + std::string(498, 'y') + "]: /u",
         2,
         {{std::string(500, 'x') + " " + std::string(498, 'y'), "/u", ""}}},
    };
    for (const ConsumeCase& c : cases) {
        Doc d(c.input);
        EXPECT_EQ(d.consume(), c.consumed) << c.name;
        // The count has to match before the loop below indexes `items`, hence an assertion that
        // ends the test.
        ASSERT_EQ(d.ctx.ref_defs.count, c.defs.size()) << c.name;
        for (size_t i = 0; i < c.defs.size(); i++) {
            const RefDef& r = d.ctx.ref_defs.items[i];
            EXPECT_EQ(label_of(r), c.defs[i].label) << c.name;
            EXPECT_EQ(d.dest(r), c.defs[i].dest) << c.name;
            EXPECT_EQ(title_of(r), c.defs[i].title) << c.name;
        }
    }
}

// Text spanning lines has to be joined into a buffer of its own, while text on one line can be
// used where it stands. The first definition takes three lines and the second one, which makes the
// four consumed.
TEST(ConsumeRefDefs, OnlyMultiLineTextIsCopied) {
    Doc d("[foo\nbar]: /u 'a\nb'\n[x]: /v 'y'");
    EXPECT_EQ(d.consume(), 4u);
    ASSERT_EQ(d.ctx.ref_defs.count, 2u);
    const char* doc_beg = d.text.data();
    const char* doc_end = doc_beg + d.text.size();
    const RefDef& copied = d.ctx.ref_defs.items[0];
    EXPECT_EQ(copied.owns, REF_OWNS_LABEL | REF_OWNS_TITLE);
    // A copied label must lie outside the document's bytes, which shows that the ownership flag
    // describes a real separate buffer.
    EXPECT_TRUE(copied.label < doc_beg || copied.label >= doc_end);
    const RefDef& inplace = d.ctx.ref_defs.items[1];
    // With no ownership bits set, freeing the definitions must leave these pointers alone, since
    // they point into the document.
    EXPECT_EQ(inplace.owns, 0);
    EXPECT_TRUE(inplace.label >= doc_beg && inplace.label < doc_end);
    EXPECT_TRUE(inplace.title >= doc_beg && inplace.title < doc_end);
}

struct LabelPair {
    std::string a, b;
    bool match;
};

// Labels match after case folding, with blank runs reduced to one space and blanks at the ends
// dropped. The comparison and the hash must follow the same rules, or equal labels could be looked
// for in different places.
TEST(Labels, HashAndCompareAgree) {
    const LabelPair cases[] = {
        {"Foo Bar", "foo   bar", true},
        {"Foo Bar", "FOO\nBAR", true},
        {"Foo Bar", " foo bar\t", true},
        {"Foo Bar", "foobar", false},
        {"Foo Bar", "foo bar baz", false},
        {"\xE1\xBA\x9E", "ss", true},  // U+1E9E folds to "ss"
        {"\xE1\xBA\x9E", "SS", true},
        {"\xC3\x9F", "\xE1\xBA\x9E", true},              // U+00DF and U+1E9E
        {"\xD0\x90\xD0\x91", "\xD0\xB0\xD0\xB1", true},  // Cyrillic upper and lower
        {"a\xC2\xA0"
         "b",
         "a b", true},  // U+00A0 is a space separator
        {"a\xE2\x80\x8B"
         "b",
         "a b", false},            // U+200B is not
        {"a\xFF", "a\xFF", true},  // undecodable bytes compare as themselves
        {"a\xFF", "a\xFE", false},
        {"a", "a\xC3", false},
        {"\xC4\xB0", "i\xCC\x87", true},  // U+0130 folds to two code points
        {"K", "\xE2\x84\xAA", true},      // Kelvin sign
        {"\t Foo  \n Bar ",
         "FOO\xC2\xA0\xC2\xA0"
         "bar",
         true},  // ASCII and Unicode blank runs hash alike
        {"", "  ", true},
    };
    for (const LabelPair& c : cases) {
        int cmp = label_compare(c.a.data(), uint32_t(c.a.size()), c.b.data(), uint32_t(c.b.size()));
        // Comparing in the opposite order checks that the result works as an ordering: whenever
        // one direction is negative, the other must be positive.
        int rev = label_compare(c.b.data(), uint32_t(c.b.size()), c.a.data(), uint32_t(c.a.size()));
        EXPECT_EQ(cmp == 0, c.match) << c.a << " / " << c.b;
        EXPECT_EQ(cmp<0, rev> 0) << c.a << " / " << c.b;
        // Only matching labels are required to share a hash. Different labels may collide, so
        // nothing is asked of them.
        if (c.match) {
            EXPECT_EQ(label_hash(c.a.data(), uint32_t(c.a.size())),
                      label_hash(c.b.data(), uint32_t(c.b.size())))
                << c.a << " / " << c.b;
        }
    }
}

TEST(Labels, HashIsFnv1aOverFoldedCodePoints) {
    // "A" folds to U+0061, fed as the bytes 61 00 00 00.
    uint32_t h = 0x811C9DC5u;
    // The byte is mixed in before the multiplication, and the product wraps modulo 2^32. Swapping
    // the two steps would give a different hash.
    for (uint32_t byte : {0x61u, 0u, 0u, 0u}) h = (h ^ byte) * 16777619u;
    EXPECT_EQ(label_hash("A", 1), h);
}

TEST(Definitions, BareDestinationEndsAtTheSameByteAtEveryLengthAndOffset) {
    // The bare destination is passed sixteen bytes a step. A label of every
    // length from 1 to 16 moves it through every alignment; at each length
    // and position one byte decides: a space ends the destination there,
    // 0x7F and an unbalanced ")" end it before bytes that make the line no
    // definition, and "\\(", "()" and UTF-8 bytes are part of it.
    const std::string plain = "/a.b-c_d~e%20f?g=h&i#j/\xC3\xA9k/lmnopqrstuvwxyz0123456789ABCDEF";
    // "[", the label and "]: " put the destination at offset `label` + 4, so it starts at offsets
    // 5 to 20 and meets all sixteen alignments.
    for (uint32_t label = 1; label <= 16; label++) {
        for (uint32_t n = 1; n <= 40; n++) {
            // At n = 24 the cut falls inside the two-byte character, leaving a lone lead byte at
            // the end. That is still expected to be part of the destination.
            std::string base = plain.substr(0, n);
            struct Variant {
                std::string dest;
                std::string tail;  // after the destination on its line
                bool def;
            };
            // Doc trims the trailing space of the second variant, so both lines end at the same
            // offset, but in one of them the text goes on past the line's end.
            std::vector<Variant> variants = {{base, "", true}, {base, " ", true}};
            // Starting at 1 keeps at least one byte before the deciding byte, and stopping before
            // `n` keeps at least one after it. `plain` holds no quote or opening parenthesis, so
            // what follows a space can never be read as a title.
            for (uint32_t k = 1; k < n; k++) {
                variants.push_back({base.substr(0, k), " " + base.substr(k), false});
                variants.push_back({base.substr(0, k), "\x7F" + base.substr(k), false});
                variants.push_back({base.substr(0, k), ")" + base.substr(k), false});
                variants.push_back({base.substr(0, k) + "\\(" + base.substr(k), "", true});
                variants.push_back({base.substr(0, k) + "()" + base.substr(k), "", true});
            }
            for (const Variant& v : variants) {
                std::string input = "[" + std::string(label, 'x') + "]: " + v.dest + v.tail;
                Doc d(input);
                uint32_t consumed = d.consume();
                // Assertions stop at the first mismatch; otherwise one fault could be reported for
                // a large share of the 63,680 inputs.
                ASSERT_EQ(consumed, v.def ? 1u : 0u) << input;
                if (v.def) {
                    ASSERT_EQ(d.ctx.ref_defs.count, 1u) << input;
                    EXPECT_EQ(d.dest(d.ctx.ref_defs.items[0]), v.dest) << input;
                }
            }
        }
    }
}

TEST(Labels, AsciiHashStepsAgreeWithTheFoldReaderAtEveryLengthAndOffset) {
    // A label ending in the Kelvin sign is hashed by the fold reader from its
    // first byte; the same label ending in "k" by the ASCII steps (four bytes
    // at a time, one at a time around blanks and at the tail). Both must
    // give the hash of the same folded text.
    const std::string pattern = "Ab9-Cd xY  z\t.Q_r\nSTu!vw  XYZ  ab(cD)ef GhIj";
    // The longest label is 44 + 3 bytes and the highest offset 7, so 54 of the 80 bytes are
    // enough. Other bytes follow the label, so reading past its size would change the hash.
    std::string buffer(80, '#');
    for (uint32_t len = 0; len <= pattern.size(); len++) {
        for (uint32_t at = 0; at < 8; at++) {
            std::string label = pattern.substr(0, len);
            for (const char* last : {"k", "\xE2\x84\xAA"}) {
                std::string full = label + last;
                // The replaced span has the same length as the new text, so the buffer keeps its
                // size and earlier content stays around the label.
                buffer.replace(at, full.size(), full);
                const char* p = buffer.data() + at;
                uint32_t n = uint32_t(full.size());
                // The reference always ends in the Kelvin sign. On the second pass both sides hold
                // the same bytes, and only their position in memory differs.
                std::string ref = label + "\xE2\x84\xAA";
                EXPECT_EQ(label_hash(p, n), label_hash(ref.data(), uint32_t(ref.size())))
                    << "length " << len << " offset " << at;
                EXPECT_EQ(label_compare(p, n, ref.data(), uint32_t(ref.size())), 0);
            }
        }
    }
}

TEST(Lookup, MatchesFoldedLabelsAndFirstDefinitionWins) {
    Doc d("[Foo Bar]: /u\n[\xE1\xBA\x9E]: /sharp\n[a]: /first\n[A]: /second");
    EXPECT_EQ(d.consume(), 4u);
    ASSERT_EQ(build_ref_table(&d.ctx), 0);
    // Four definitions give five buckets, with the duplicate "[A]" counted among the four.
    EXPECT_EQ(d.ctx.ref_def_bucket_count, 5u);
    // A null `dest` means that no match is expected. "foo" is there because it is only the
    // beginning of a defined label.
    const struct {
        const char* label;
        const char* dest;
    } cases[] = {
        {"foo   bar", "/u"}, {"FOO\nBAR", "/u"}, {"ss", "/sharp"}, {"a", "/first"},
        {"A", "/first"},     {"foo", nullptr},   {"b", nullptr},
    };
    for (const auto& c : cases) {
        const RefDef* r = d.find(c.label);
        if (!c.dest) {
            EXPECT_EQ(r, nullptr) << c.label;
            continue;
        }
        ASSERT_NE(r, nullptr) << c.label;
        EXPECT_EQ(d.dest(*r), c.dest) << c.label;
    }
}

// Collecting a definition does not make it visible to lookups; that takes build_ref_table, which
// parsing must call after the last definition is consumed.
TEST(Lookup, NoTableMatchesNothing) {
    Doc d("[a]: /u");
    EXPECT_EQ(d.consume(), 1u);
    EXPECT_EQ(d.find("a"), nullptr);  // table not built
}

TEST(Lookup, BudgetIsSpentAndExhaustedOnce) {
    Doc d("[ab]: /cde 'fg'");  // cost per use: 2 + 2 + 4 = 8
    EXPECT_EQ(d.consume(), 1u);
    ASSERT_EQ(build_ref_table(&d.ctx), 0);
    // Three uses bring 25 down to 1, which cannot pay for a fourth costing 8. That lookup fails,
    // logs and sets the budget to 0, and the next one fails without logging again.
    d.ctx.ref_output_budget = 25;
    EXPECT_NE(d.find("ab"), nullptr);  // 17 left
    EXPECT_NE(d.find("ab"), nullptr);  // 9 left
    EXPECT_NE(d.find("ab"), nullptr);  // 1 left
    EXPECT_TRUE(d.log.empty());
    EXPECT_EQ(d.find("ab"), nullptr);
    EXPECT_EQ(d.ctx.ref_output_budget, 0u);
    EXPECT_EQ(d.find("ab"), nullptr);
    ASSERT_EQ(d.log.size(), 1u);
    EXPECT_EQ(d.log[0], "Too many link reference definition instantiations.");
}

// A use must cost strictly less than what is left, so 8 does not cover a cost of 8. A successful
// lookup thus leaves at least 1, and 0 can stand for an exhausted budget.
TEST(Lookup, BudgetEqualToCostIsExhausted) {
    Doc d("[ab]: /cde 'fg'");
    EXPECT_EQ(d.consume(), 1u);
    ASSERT_EQ(build_ref_table(&d.ctx), 0);
    d.ctx.ref_output_budget = 8;
    EXPECT_EQ(d.find("ab"), nullptr);
    EXPECT_EQ(d.log.size(), 1u);
}

// A budget of 0 reads as already exhausted, so the lookup fails without the message that goes with
// the moment of running out.
TEST(Lookup, ZeroBudgetFailsSilently) {
    Doc d("[a]: /u");
    EXPECT_EQ(d.consume(), 1u);
    ASSERT_EQ(build_ref_table(&d.ctx), 0);
    d.ctx.ref_output_budget = 0;
    EXPECT_EQ(d.find("a"), nullptr);
    EXPECT_TRUE(d.log.empty());
}

// The first call must leave the pointers null for the second to be harmless, and Doc's destructor
// then makes a third.
TEST(FreeRefDefs, SafeWithNothingCollectedAndTwice) {
    Doc d("para");
    EXPECT_EQ(d.consume(), 0u);
    free_ref_defs(&d.ctx);
    free_ref_defs(&d.ctx);
    EXPECT_EQ(d.ctx.ref_defs.items, nullptr);
    EXPECT_EQ(d.ctx.ref_def_buckets, nullptr);
}

// Many definitions, each label defined twice in differing case, with owned
// labels among them: every bucket kind is exercised, duplicates resolve to
// the first definition, and the whole run stays linear in practice.
TEST(RefTable, HundredThousandDefinitions) {
    const uint32_t n = 100000;
    std::string text;
    for (uint32_t i = 0; i < n; i++) {
        std::string id = std::to_string(i);
        // Every tenth label spans two lines and so has to be copied, while the others stay in
        // place. This gives 110,000 lines before the duplicates are added.
        if (i % 10 == 0)
            text += "[Label\n" + id + "]: /d" + id + "\n";
        else
            text += "[Label" + id + "]: /d" + id + " 't'\n";
    }
    // "LABEL7" repeats "Label7" and must lose to it. At multiples of 70 the earlier label has a
    // space, as in "Label 70", so "LABEL70" is a separate definition and not a duplicate.
    for (uint32_t i = 0; i < n; i += 7) text += "[LABEL" + std::to_string(i) + "]: /dup\n";
    Doc d(text);
    d.lines.pop_back();  // the empty line after the final "\n"
    uint32_t lines = uint32_t(d.lines.size());
    EXPECT_EQ(d.consume(), lines);
    ASSERT_EQ(build_ref_table(&d.ctx), 0);
    // The largest budget keeps the hundred thousand lookups below from running out, which would
    // make them fail for a reason unrelated to the table.
    d.ctx.ref_output_budget = 0xFFFFFFFFu;
    uint32_t found = 0;
    for (uint32_t i = 0; i < n; i++) {
        std::string id = std::to_string(i);
        // The multi-line labels read "Label <id>" (the line break is a space).
        std::string key = i % 10 == 0 ? "LABEL  " + id : "label" + id;
        const RefDef* r = d.find(key);
        // Checking the destination as well as the hit means that a lookup answered by a "/dup"
        // definition is not counted.
        if (r && d.dest(*r) == "/d" + id) found++;
    }
    EXPECT_EQ(found, n);
    // The highest number defined is n - 1, so this label must be missing even though it differs
    // from defined ones only in its digits.
    EXPECT_EQ(d.find("label" + std::to_string(n)), nullptr);
}

}  // namespace
