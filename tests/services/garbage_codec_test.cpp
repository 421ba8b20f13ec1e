/*
 * Pins the exact bytes that encodeGarbage writes and decodeGarbage reads, using messages spelled
 * out by hand so that a mistake shared by both sides cannot hide. A message is a header, a library
 * record, a class record, the member values, the pool's array and an end byte; cat joins these
 * shared pieces, and patched swaps a few bytes to make a variant. The first tests demand the same
 * bytes in both directions. The next ones only decode: other valid layouts, every cut-off length
 * and malformed input, where the reason text counts too. The last test sends records through both
 * functions. Integers are little-endian throughout.
 */
#include "services/garbage_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

namespace tv {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// A vector is spelled as raw byte groups and ASCII text, laid end to end.
struct Piece {
    Bytes b;
    // The constructors are implicit so that one cat call can mix byte lists, text and ready-made
    // vectors.
    Piece(std::initializer_list<uint8_t> l) : b(l) {}
    // The terminating zero is left out, and no length is added: the length byte has to stand at
    // the end of the piece before, such as 0x07 before "garbage".
    Piece(const char* s) : b(s, s + std::strlen(s)) {}
    Piece(const Bytes& x) : b(x) {}
};

// Adds no separators, padding or counts, so whatever the format needs between two pieces must be
// spelled out by the caller.
Bytes cat(std::initializer_list<Piece> pieces) {
    Bytes out;
    for (const auto& p : pieces) out.insert(out.end(), p.b.begin(), p.b.end());
    return out;
}

// Replaces the single occurrence of `from`; a pattern that is missing or ambiguous fails the test.
Bytes patched(Bytes b, const Bytes& from, const Bytes& to) {
    // Patterns must be long enough to occur once; a short one such as 0x03 and three zeros stands
    // in a typical message both as an id and as a length.
    auto it = std::search(b.begin(), b.end(), from.begin(), from.end());
    EXPECT_NE(it, b.end()) << "pattern not found";
    // The expectation above records the failure but does not stop the function, so it must return
    // here before the end iterator is used.
    if (it == b.end()) return b;
    // Starts one byte after the first match, so an overlapping second match is found as well.
    EXPECT_EQ(std::search(it + 1, b.end(), from.begin(), from.end()), b.end())
        << "pattern not unique";
    // Kept as an offset because the erase makes iterators into b invalid. The replacement may
    // differ in length from the pattern.
    auto at = it - b.begin();
    b.erase(b.begin() + at, b.begin() + at + static_cast<std::ptrdiff_t>(from.size()));
    b.insert(b.begin() + at, to.begin(), to.end());
    return b;
}

// SerializationHeaderRecord: root id 1, header id -1, version 1.0.
const Bytes kHeader = {0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,
                       0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// BinaryLibrary id 2 with our module name (62 bytes).
const Bytes kOurLibrary = cat({{0x0C, 0x02, 0x00, 0x00, 0x00, 0x3E},
                               "Tarvock, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null"});

// ClassWithMembersAndTypes id 1 "garbage", 4 members, types Primitive Primitive PrimitiveArray
// Primitive, each Int32, library 2.
const Bytes kClass =
    cat({{0x05, 0x01, 0x00, 0x00, 0x00, 0x07},
         "garbage",
         {0x04, 0x00, 0x00, 0x00, 0x09},
         "highScore",
         {0x07},
         "maxVehs",
         {0x0D},
         "rdmvehUpdated",
         {0x11},
         "theDeviderUpdated",
         {0x00, 0x00, 0x07, 0x00, 0x08, 0x08, 0x08, 0x08, 0x02, 0x00, 0x00, 0x00}});

// Values 1234, 75, reference to 3, 21; then array 3 of Int32 {3, 17, 40}; MessageEnd.
const Bytes kTypicalValues = {0xD2, 0x04, 0x00, 0x00, 0x4B, 0x00, 0x00, 0x00, 0x09,
                              0x03, 0x00, 0x00, 0x00, 0x15, 0x00, 0x00, 0x00};
// Record type 0x0F, id 3, length 3, element type 8, then the entries: 0x11 is 17 and 0x28 is 40.
// The id must equal the one after 0x09 in kTypicalValues, since that reference is how the member
// finds its array.
const Bytes kTypicalArray = {0x0F, 0x03, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x08, 0x03,
                             0x00, 0x00, 0x00, 0x11, 0x00, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00};
// The base message for most cases below. Changing any piece of it also changes what the patched
// patterns must match.
const Bytes kTypical = cat({kHeader, kOurLibrary, kClass, kTypicalValues, kTypicalArray, {0x0B}});
// The same values as in the bytes: 0xD2 0x04 is 4 * 256 + 210 = 1234, 0x4B is 75 and 0x15 is 21.
const garbage kTypicalRecord{1234, 75, std::vector<int32_t>{3, 17, 40}, 21};

// Lengths are stored seven bits to a byte, low bits first, with the high bit set when more follow.
// Up to 127 fits one byte; 200 is 1 * 128 + 72, so it becomes 0xC8 (72 with the high bit) and
// 0x01.
const std::string kLongName(200, 'x');

TEST(GarbageCodec, MatchesHandWrittenVectors) {
    struct Case {
        const char* name;
        std::string library;
        Bytes bytes;
        garbage record;
    };
    // An empty pool and a null pool differ in the bytes: the empty one keeps its reference and an
    // array record of length 0, while the null one has 0x0A in the member slot and no array at
    // all. The extremes put the smallest and largest Int32 in both the members and the array,
    // where 0x00 0x00 0x00 0x80 is the smallest.
    const Case cases[] = {
        {"typical", std::string(kGarbageLibraryName), kTypical, kTypicalRecord},
        {"empty pool",
         std::string(kGarbageLibraryName),
         cat({kHeader,
              kOurLibrary,
              kClass,
              {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0x03, 0x00, 0x00, 0x00, 0x15,
               0x00, 0x00, 0x00},
              {0x0F, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08},
              {0x0B}}),
         {0, 0, std::vector<int32_t>{}, 21}},
        {"extremes",
         std::string(kGarbageLibraryName),
         cat({kHeader,
              kOurLibrary,
              kClass,
              {0x00, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0x7F, 0x09, 0x03, 0x00, 0x00, 0x00, 0xFF,
               0xFF, 0xFF, 0xFF},
              {0x0F, 0x03, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00,
               0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x7F},
              {0x0B}}),
         {kMin, kMax, std::vector<int32_t>{kMin, -1, 0, kMax}, -1}},
        {"null pool: ObjectNull and no array record",
         std::string(kGarbageLibraryName),
         cat({kHeader,
              kOurLibrary,
              kClass,
              {0x05, 0x00, 0x00, 0x00, 0x19, 0x00, 0x00, 0x00, 0x0A, 0x15, 0x00, 0x00, 0x00},
              {0x0B}}),
         {5, 25, std::nullopt, 21}},
        {"another module's name",
         "Assembly-CSharp, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null",
         cat({kHeader,
              {0x0C, 0x02, 0x00, 0x00, 0x00, 0x46},
              "Assembly-CSharp, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null",
              kClass,
              kTypicalValues,
              kTypicalArray,
              {0x0B}}),
         kTypicalRecord},
        {"name of 200 bytes takes a two-byte length", kLongName,
         cat({kHeader,
              {0x0C, 0x02, 0x00, 0x00, 0x00, 0xC8, 0x01},
              kLongName.c_str(),
              kClass,
              kTypicalValues,
              kTypicalArray,
              {0x0B}}),
         kTypicalRecord},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the encoder is given the library name. The decoder is called the same way for each
        // case, so it has to take a message whatever module name it carries.
        EXPECT_EQ(encodeGarbage(c.record, c.library), c.bytes);
        std::string reason;
        auto got = decodeGarbage(c.bytes, &reason);
        ASSERT_TRUE(got) << reason;
        EXPECT_EQ(*got, c.record);
    }
}

// A pool whose length no longer fits one byte: 300 is 0x2C 0x01, that is 1 * 256 + 44.
TEST(GarbageCodec, PoolOf300) {
    garbage g{9000, 300, std::vector<int32_t>{}, 21};
    Bytes array = {0x0F, 0x03, 0x00, 0x00, 0x00, 0x2C, 0x01, 0x00, 0x00, 0x08};  // 300 entries
    for (int i = 0; i < 300; ++i) {
        // The remainder keeps entries between 0 and 49, so each is one value byte followed by
        // three zeros.
        g.rdmvehUpdated->push_back(i % 50);
        array.insert(array.end(), {static_cast<uint8_t>(i % 50), 0x00, 0x00, 0x00});
    }
    // The score 9000 is 0x28 0x23, that is 35 * 256 + 40. The vehicle count is 300 too, so 0x2C
    // 0x01 stands once here and once as the array's length.
    const Bytes bytes = cat({kHeader,
                             kOurLibrary,
                             kClass,
                             {0x28, 0x23, 0x00, 0x00, 0x2C, 0x01, 0x00, 0x00, 0x09, 0x03, 0x00,
                              0x00, 0x00, 0x15, 0x00, 0x00, 0x00},
                             array,
                             {0x0B}});
    EXPECT_EQ(encodeGarbage(g), bytes);
    auto got = decodeGarbage(bytes);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, g);
}

// Layouts other writers produce for the same record.
TEST(GarbageCodec, AcceptsEquivalentLayouts) {
    struct Case {
        const char* name;
        Bytes bytes;
        garbage record;
    };
    // These are only decoded, as the encoder has a single layout of its own. Reading must stop at
    // MessageEnd, because a cloud slot holds the record followed by zero fill. An array in the
    // member slot takes the place of the reference, so the divider comes after it. Ids are free as
    // long as reference and array agree, as with 9 here.
    const Case cases[] = {
        {"cloud slot: zero fill after MessageEnd", cat({kTypical, Bytes(4096, 0x00)}),
         kTypicalRecord},
        {"anything after MessageEnd", cat({kTypical, {0x42, 0xFF, 0x05}}), kTypicalRecord},
        {"array written in the member slot",
         cat({kHeader,
              kOurLibrary,
              kClass,
              {0xD2, 0x04, 0x00, 0x00, 0x4B, 0x00, 0x00, 0x00},
              kTypicalArray,
              {0x15, 0x00, 0x00, 0x00, 0x0B}}),
         kTypicalRecord},
        {"array under another id",
         cat({kHeader,
              kOurLibrary,
              kClass,
              {0xD2, 0x04, 0x00, 0x00, 0x4B, 0x00, 0x00, 0x00, 0x09, 0x09, 0x00, 0x00, 0x00, 0x15,
               0x00, 0x00, 0x00},
              {0x0F, 0x09, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x08, 0x07, 0x00, 0x00, 0x00},
              {0x0B}}),
         {1234, 75, std::vector<int32_t>{7}, 21}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string reason;
        auto got = decodeGarbage(c.bytes, &reason);
        ASSERT_TRUE(got) << reason;
        EXPECT_EQ(*got, c.record);
    }
}

// Covers each proper prefix, from no bytes at all to the message without its last byte, 0x0B. The
// full length is left out because it is valid.
TEST(GarbageCodec, RejectsEveryTruncation) {
    for (std::size_t n = 0; n < kTypical.size(); ++n) {
        std::string reason;
        // The span only shortens the view; the rest of the message still lies behind it in memory.
        // A decoder that read past its end would find the missing bytes and accept the message,
        // which fails here.
        EXPECT_FALSE(decodeGarbage(std::span(kTypical.data(), n), &reason)) << "length " << n;
        EXPECT_FALSE(reason.empty()) << "length " << n;
    }
}

TEST(GarbageCodec, RejectsOtherShapes) {
    // Stops before MessageEnd so that a case can put a different record in its place.
    const Bytes typicalNoEnd = cat({kHeader, kOurLibrary, kClass, kTypicalValues, kTypicalArray});
    // The element type is part of the pattern because the length alone, 0x03 and three zeros, also
    // occurs as the array's id and in the reference to it.
    const Bytes arrayHead = {0x03, 0x00, 0x00, 0x00, 0x08};  // length 3, Int32
    // A valid remainder for the cases with a bad header or library record, so the fault lies only
    // in the part before it.
    const Bytes tail = cat({kClass, kTypicalValues, kTypicalArray, {0x0B}});
    struct Case {
        const char* name;
        Bytes bytes;
        // Matching the text keeps a case from passing because the input was refused for some other
        // fault.
        const char* reason;  // expected part of the reason
    };
    // The two oversized library names test different limits. 0xFF four times and then 0x07 is 31
    // one-bits, 2147483647, with only two bytes behind it, so the length exceeds the input. 0x88
    // 0x27 is 39 * 128 + 8 = 5000, and all 5000 bytes are there, so only the 4096 limit can refuse
    // it. The reference to the class itself changes both ids to 1, so reference and array still
    // agree and the clash with the class's id is what is left.
    const Case cases[] = {
        {"empty input", {}, "truncated"},
        {"not a header", cat({{0x42}, kTypical}), "unknown record type 0x42"},
        {"version 2.0",
         patched(kTypical, {0xFF, 0xFF, 0xFF, 0xFF, 0x01}, {0xFF, 0xFF, 0xFF, 0xFF, 0x02}),
         "version"},
        {"header id 0", patched(kTypical, {0xFF, 0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0x00, 0x00}),
         "header id"},
        {"root is not the class",
         cat({{0x00, 0x07, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00, 0x00,
               0x00, 0x00, 0x00},
              kOurLibrary,
              tail}),
         "root id 7"},
        {"no library record", cat({kHeader, kClass, kTypicalValues, kTypicalArray, {0x0B}}),
         "unexpected record ClassWithMembersAndTypes"},
        {"library name length 2^31-1",
         cat({kHeader, {0x0C, 0x02, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x07, 'a', 'b'}}),
         "library name length 2147483647 exceeds"},
        {"length with a sixth group",
         cat({kHeader, {0x0C, 0x02, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, tail}),
         "malformed"},
        {"library name over 4096 bytes",
         cat({kHeader, {0x0C, 0x02, 0x00, 0x00, 0x00, 0x88, 0x27}, Bytes(5000, 'x'), tail}),
         "over 4096"},
        {"wrong class name", patched(kTypical, cat({{0x07}, "garbage"}), cat({{0x07}, "Garbage"})),
         "class \"Garbage\""},
        {"three members",
         patched(kTypical, cat({{0x04, 0x00, 0x00, 0x00, 0x09}, "high"}),
                 cat({{0x03, 0x00, 0x00, 0x00, 0x09}, "high"})),
         "3 members"},
        {"wrong member name", patched(kTypical, cat({"highScore"}), cat({"highscore"})),
         "member \"highscore\""},
        {"divider typed as a string",
         patched(kTypical, {0x00, 0x00, 0x07, 0x00, 0x08}, {0x00, 0x00, 0x07, 0x01, 0x08}),
         "binary type 1"},
        {"maxVehs typed Int64",
         patched(kTypical, {0x08, 0x08, 0x08, 0x08, 0x02}, {0x08, 0x09, 0x08, 0x08, 0x02}),
         "member maxVehs has primitive type 9"},
        {"class in an undeclared library",
         patched(kTypical, {0x08, 0x08, 0x02, 0x00}, {0x08, 0x08, 0x05, 0x00}), "library 5"},
        {"string in the array slot",
         patched(kTypical, {0x09, 0x03, 0x00, 0x00, 0x00}, {0x06, 0x03, 0x00, 0x00, 0x00}),
         "unexpected record BinaryObjectString"},
        {"reference never resolved", cat({kHeader, kOurLibrary, kClass, kTypicalValues, {0x0B}}),
         "never resolved"},
        {"reference to the class itself",
         patched(patched(kTypical, {0x09, 0x03, 0x00}, {0x09, 0x01, 0x00}), {0x0F, 0x03, 0x00},
                 {0x0F, 0x01, 0x00}),
         "not an array"},
        {"array under a different id", patched(kTypical, {0x0F, 0x03, 0x00}, {0x0F, 0x04, 0x00}),
         "array id 4"},
        {"Int64 array", patched(kTypical, arrayHead, {0x03, 0x00, 0x00, 0x00, 0x09}),
         "array element type 9"},
        {"negative array length", patched(kTypical, arrayHead, {0xFF, 0xFF, 0xFF, 0xFF, 0x08}),
         "negative array length"},
        {"array length 2^31-1", patched(kTypical, arrayHead, {0xFF, 0xFF, 0xFF, 0x7F, 0x08}),
         "array length 2147483647 exceeds"},
        {"unknown record instead of MessageEnd", cat({typicalNoEnd, {0x13}}),
         "unknown record type 0x13"},
        {"second object instead of MessageEnd", cat({typicalNoEnd, kClass, {0x0B}}),
         "unexpected record ClassWithMembersAndTypes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string reason;
        // A refusal is an empty result with the reason filled in; nothing here expects an
        // exception.
        EXPECT_FALSE(decodeGarbage(c.bytes, &reason));
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
}

TEST(GarbageCodec, RoundTrip) {
    std::vector<int32_t> big;
    // Runs from -3000000 up to 999 * 7919 - 3000000 = 4911081, so the entries have both signs and
    // use more than the lowest byte.
    for (int i = 0; i < 1000; ++i) big.push_back(i * 7919 - 3'000'000);
    // Both an empty and a null pool are included, and std::optional compares them as different, so
    // a codec that turned one into the other would fail.
    const garbage records[] = {
        {0, 0, std::vector<int32_t>{}, 0},
        {12, 50, std::vector<int32_t>{0, 1, 2, 35, 36, 40}, 3},
        {-5, kMax, std::nullopt, kMin},
        {kMax, 300, big, 21},
    };
    for (const auto& g : records) {
        // The module name is not part of the record, so an unrelated one must make no difference
        // to the comparison.
        auto got = decodeGarbage(encodeGarbage(g, "Some.Module"));
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, g);
    }
}

}  // namespace
}  // namespace tv
