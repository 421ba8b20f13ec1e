/*
 * Converts the progress record to and from the binary stream of .NET's BinaryFormatter.
 * encodeGarbage writes one fixed layout: header, library, class description, member values, the
 * array if there is one, and the end marker. decodeGarbage walks the same order through Reader,
 * which holds the position and the first error, so one failed read ends the decode with a reason.
 * Decoding checks structure, not the range of the values; boundRecord is the separate step for
 * that.
 */
#include "services/garbage_codec.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/log.h"

namespace tv {
namespace {

// Record type bytes of the remoting binary format.
enum Rec : uint8_t {
    kHeader = 0x00,
    kClassWithMembersAndTypes = 0x05,
    kMemberReference = 0x09,
    kObjectNull = 0x0A,
    kMessageEnd = 0x0B,
    kBinaryLibrary = 0x0C,
    kArraySinglePrimitive = 0x0F,
};

// Two separate numberings: the binary type tells whether a member is a primitive or an array of
// primitives, the primitive type tells which primitive it is.
constexpr uint8_t kBinaryTypePrimitive = 0;
constexpr uint8_t kBinaryTypePrimitiveArray = 7;
constexpr uint8_t kPrimitiveInt32 = 8;

// The ids BinaryFormatter hands out for this graph: root object, its library, then the array.
constexpr int32_t kClassId = 1;
// These ids are used for writing. The reader accepts other numbers, as long as the ids in the
// stream agree with each other.
constexpr int32_t kLibraryId = 2;
constexpr int32_t kArrayId = 3;

constexpr std::string_view kClassName = "garbage";
// The order is part of the format. It has to match kMemberTypes entry by entry, and also the order
// in which encodeGarbage writes the values and readGarbage reads them, since values carry no
// names.
constexpr std::array<std::string_view, 4> kMemberNames = {"highScore", "maxVehs", "rdmvehUpdated",
                                                          "theDeviderUpdated"};
constexpr std::array<uint8_t, 4> kMemberTypes = {kBinaryTypePrimitive, kBinaryTypePrimitive,
                                                 kBinaryTypePrimitiveArray, kBinaryTypePrimitive};
constexpr std::size_t kMaxString = 4096;

// Serves error messages only. The array is indexed by the type byte, so its order must not change;
// 21 and 22 lie outside that run and are handled apart. Null means the byte is no known record
// type.
const char* recordName(uint8_t t) {
    static constexpr std::array<const char*, 18> names = {"SerializationHeader",
                                                          "ClassWithId",
                                                          "SystemClassWithMembers",
                                                          "ClassWithMembers",
                                                          "SystemClassWithMembersAndTypes",
                                                          "ClassWithMembersAndTypes",
                                                          "BinaryObjectString",
                                                          "BinaryArray",
                                                          "MemberPrimitiveTyped",
                                                          "MemberReference",
                                                          "ObjectNull",
                                                          "MessageEnd",
                                                          "BinaryLibrary",
                                                          "ObjectNullMultiple256",
                                                          "ObjectNullMultiple",
                                                          "ArraySinglePrimitive",
                                                          "ArraySingleObject",
                                                          "ArraySingleString"};
    if (t < names.size()) return names[t];
    if (t == 21) return "MethodCall";
    if (t == 22) return "MethodReturn";
    return nullptr;
}

// ---- writing ----

void putI32(std::vector<uint8_t>& out, int32_t v) {
    // Lowest byte first, whatever the byte order of the machine: 258 becomes 02 01 00 00, and -1
    // becomes four FF bytes.
    auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

void putString(std::vector<uint8_t>& out, std::string_view s) {
    // Length as 7-bit groups, low group first, high bit set on all but the last.
    auto n = static_cast<uint32_t>(s.size());
    // A do loop, so that an empty string still writes its single zero length byte. A length of 300
    // gives AC 02: the low seven bits are 44 (2C) with the high bit set, then 300 >> 7 = 2.
    do {
        uint8_t b = n & 0x7F;
        n >>= 7;
        out.push_back(n ? static_cast<uint8_t>(b | 0x80) : b);
    } while (n);
    out.insert(out.end(), s.begin(), s.end());
}

// ---- reading ----

class Reader {
  public:
    // The reader views the bytes without owning them, so they must outlive it.
    explicit Reader(std::span<const uint8_t> in) : in_(in) {}

    // Cannot wrap below zero, because every read checks the remaining size before it moves pos_.
    std::size_t left() const { return in_.size() - pos_; }
    const std::string& error() const { return error_; }

    // Keeps the first message only, so a later failure cannot hide the cause. Returning false lets
    // callers write return fail(...) in one step.
    bool fail(std::string what) {
        if (error_.empty()) error_ = std::move(what) + " at offset " + std::to_string(pos_);
        return false;
    }

    bool byte(uint8_t& v, const char* what) {
        if (left() < 1) return fail(std::string("truncated before ") + what);
        v = in_[pos_++];
        return true;
    }

    bool i32(int32_t& v, const char* what) {
        // Checked for all four bytes at once, so a short input leaves both the position and v
        // untouched.
        if (left() < 4) return fail(std::string("truncated in ") + what);
        uint32_t u = 0;
        for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(in_[pos_ + i]) << (8 * i);
        pos_ += 4;
        v = static_cast<int32_t>(u);
        return true;
    }

    // A length-prefixed string; the length is checked before anything is copied.
    bool string(std::string& s, const char* what) {
        uint32_t n = 0;
        // The loop needs no bound of its own: on the fifth byte the mask F8 also covers the
        // continuation bit, so a sixth is never read. That byte may add just three bits, at
        // positions 28 to 30. AC 02 reads back as 44 + (2 << 7) = 300.
        for (int i = 0;; ++i) {
            uint8_t b = 0;
            if (!byte(b, what)) return false;
            // Five groups at most, and the fifth carries only the top bits of a 31-bit length.
            if (i == 4 && (b & 0xF8)) return fail(std::string("malformed length of ") + what);
            n |= static_cast<uint32_t>(b & 0x7F) << (7 * i);
            if (!(b & 0x80)) break;
        }
        if (n > left())
            return fail(std::string(what) + " length " + std::to_string(n) + " exceeds the " +
                        std::to_string(left()) + " bytes left");
        if (n > kMaxString)
            return fail(std::string(what) + " length " + std::to_string(n) + " is over " +
                        std::to_string(kMaxString));
        s.assign(reinterpret_cast<const char*>(in_.data() + pos_), n);
        pos_ += n;
        return true;
    }

    // Reads a record type byte and insists on `want`.
    bool record(uint8_t want) {
        uint8_t t = 0;
        if (!byte(t, recordName(want))) return false;
        if (t == want) return true;
        // Steps back onto the offending byte, so the reported offset is that of the record itself.
        --pos_;
        return unexpected(t, recordName(want));
    }

    bool unexpected(uint8_t t, const char* wanted) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", t);
        if (const char* name = recordName(t))
            return fail(std::string("unexpected record ") + name + " (" + hex + ") where " +
                        wanted + " belongs");
        return fail(std::string("unknown record type ") + hex);
    }

    // ArraySinglePrimitive of Int32 after its type byte.
    bool int32Array(int32_t& id, std::vector<int32_t>& values) {
        int32_t length = 0;
        uint8_t type = 0;
        if (!i32(id, "array object id") || !i32(length, "array length") ||
            !byte(type, "array element type"))
            return false;
        // Only Int32 elements are accepted, which is what lets the length check below count four
        // bytes for each.
        if (type != kPrimitiveInt32)
            return fail("array element type " + std::to_string(type) + " is not Int32");
        // Must come before the cast to size_t, which would turn a negative length into a huge one.
        if (length < 0) return fail("negative array length " + std::to_string(length));
        // Dividing the bytes left avoids the overflow that multiplying the length could cause.
        // With 10 bytes left the longest accepted array is 2, so the resize never allocates more
        // than the input can fill.
        if (static_cast<std::size_t>(length) > left() / 4)
            return fail("array length " + std::to_string(length) + " exceeds the " +
                        std::to_string(left()) + " bytes left");
        values.resize(static_cast<std::size_t>(length));
        for (auto& v : values)
            if (!i32(v, "array values")) return false;
        return true;
    }

  private:
    std::span<const uint8_t> in_;
    std::size_t pos_ = 0;
    std::string error_;
};

// Reads the records in their one accepted order and stops at the first mismatch. On failure g may
// be partly filled, so the caller has to discard it.
bool readGarbage(Reader& r, garbage& g) {
    int32_t rootId = 0, headerId = 0, major = 0, minor = 0;
    if (!r.record(kHeader) || !r.i32(rootId, "header") || !r.i32(headerId, "header") ||
        !r.i32(major, "header") || !r.i32(minor, "header"))
        return false;
    if (major != 1 || minor != 0)
        return r.fail("format version " + std::to_string(major) + "." + std::to_string(minor) +
                      " is not 1.0");
    if (headerId != -1) return r.fail("header id " + std::to_string(headerId) + " is not -1");

    int32_t libraryId = 0;
    std::string libraryName;
    if (!r.record(kBinaryLibrary) || !r.i32(libraryId, "library id") ||
        !r.string(libraryName, "library name"))
        return false;

    int32_t classId = 0, memberCount = 0;
    std::string className;
    if (!r.record(kClassWithMembersAndTypes) || !r.i32(classId, "class object id") ||
        !r.string(className, "class name"))
        return false;
    if (className != kClassName) return r.fail("class \"" + className + "\" is not garbage");
    // The header names the root object by id, and the class record must be that object.
    if (classId != rootId)
        return r.fail("class object id " + std::to_string(classId) + " is not the root id " +
                      std::to_string(rootId));
    // The ids have to differ, because the array checks further down treat both as taken.
    if (classId == libraryId)
        return r.fail("class and library share id " + std::to_string(classId));
    if (!r.i32(memberCount, "member count")) return false;
    if (memberCount != static_cast<int32_t>(kMemberNames.size()))
        return r.fail("garbage has " + std::to_string(memberCount) + " members, not 4");
    // The values are read by position later, so a missing, renamed or reordered member must fail
    // here instead of putting a number into the wrong field.
    for (std::string_view want : kMemberNames) {
        std::string name;
        if (!r.string(name, "member name")) return false;
        if (name != want)
            return r.fail("member \"" + name + "\" where " + std::string(want) + " belongs");
    }
    for (std::size_t i = 0; i < kMemberTypes.size(); ++i) {
        uint8_t t = 0;
        if (!r.byte(t, "member type")) return false;
        if (t != kMemberTypes[i])
            return r.fail("member " + std::string(kMemberNames[i]) + " has binary type " +
                          std::to_string(t) + ", not " + std::to_string(kMemberTypes[i]));
    }
    // Each of the four members, primitive or primitive array, names its primitive type.
    for (std::string_view name : kMemberNames) {
        uint8_t p = 0;
        if (!r.byte(p, "member primitive type")) return false;
        if (p != kPrimitiveInt32)
            return r.fail("member " + std::string(name) + " has primitive type " +
                          std::to_string(p) + ", not Int32");
    }
    int32_t classLibrary = 0;
    if (!r.i32(classLibrary, "class library id")) return false;
    // The class must belong to the library record read earlier, even though the library's name
    // itself is not compared with anything.
    if (classLibrary != libraryId)
        return r.fail("class names library " + std::to_string(classLibrary) +
                      ", not the declared " + std::to_string(libraryId));

    // Member values.
    if (!r.i32(g.highScore, "highScore") || !r.i32(g.maxVehs, "maxVehs")) return false;
    // The pool may be stored as a reference, with the array itself placed after the whole class
    // record. The id is parked here because theDeviderUpdated still comes in between.
    std::optional<int32_t> pendingRef;
    // The type byte selects one of three forms: a reference to a later array, null, or the array
    // in place. Null leaves the optional empty, which is not the same as an array of length 0.
    uint8_t slot = 0;
    if (!r.byte(slot, "rdmvehUpdated")) return false;
    if (slot == kMemberReference) {
        int32_t ref = 0;
        if (!r.i32(ref, "member reference")) return false;
        if (ref == classId || ref == libraryId)
            return r.fail("rdmvehUpdated refers to id " + std::to_string(ref) +
                          ", which is not an array");
        pendingRef = ref;
        g.rdmvehUpdated.reset();
    } else if (slot == kObjectNull) {
        g.rdmvehUpdated.reset();
    } else if (slot == kArraySinglePrimitive) {
        int32_t id = 0;
        std::vector<int32_t> values;
        if (!r.int32Array(id, values)) return false;
        // An array stored in place needs an id of its own, as the class and the library already
        // use theirs.
        if (id == classId || id == libraryId)
            return r.fail("array reuses id " + std::to_string(id));
        g.rdmvehUpdated = std::move(values);
    } else {
        return r.unexpected(slot, "the rdmvehUpdated value");
    }
    if (!r.i32(g.theDeviderUpdated, "theDeviderUpdated")) return false;

    if (pendingRef) {
        uint8_t t = 0;
        if (!r.byte(t, "the referenced array")) return false;
        if (t != kArraySinglePrimitive) {
            // The end marker here means that the promised array never came, which deserves a
            // clearer message than an unexpected record.
            if (t == kMessageEnd)
                return r.fail("reference to object " + std::to_string(*pendingRef) +
                              " never resolved");
            return r.unexpected(t, "ArraySinglePrimitive");
        }
        int32_t id = 0;
        std::vector<int32_t> values;
        if (!r.int32Array(id, values)) return false;
        // Only the array the member pointed to may fill the pool.
        if (id != *pendingRef)
            return r.fail("array id " + std::to_string(id) + " is not the referenced " +
                          std::to_string(*pendingRef));
        g.rdmvehUpdated = std::move(values);
    }
    // Success depends on the end marker, so a stream cut off right after the last value is
    // refused.
    return r.record(kMessageEnd);
}

}  // namespace

std::vector<uint8_t> encodeGarbage(const garbage& g, std::string_view libraryName) {
    std::vector<uint8_t> out;
    // A size estimate that saves reallocations; the vector still grows if it falls short. Without
    // a pool the record takes 116 bytes plus the library name, for a name shorter than 128 bytes.
    out.reserve(128 + libraryName.size() + (g.rdmvehUpdated ? 4 * g.rdmvehUpdated->size() : 0));

    out.push_back(kHeader);
    putI32(out, kClassId);  // root
    putI32(out, -1);        // no remoting headers
    // Major version 1, then minor version 0, the pair readGarbage insists on.
    putI32(out, 1);
    putI32(out, 0);

    out.push_back(kBinaryLibrary);
    putI32(out, kLibraryId);
    putString(out, libraryName);

    out.push_back(kClassWithMembersAndTypes);
    putI32(out, kClassId);
    putString(out, kClassName);
    putI32(out, static_cast<int32_t>(kMemberNames.size()));
    for (std::string_view name : kMemberNames) putString(out, name);
    out.insert(out.end(), kMemberTypes.begin(), kMemberTypes.end());
    // One primitive type per member, the array included, for which it names the element type.
    for (std::size_t i = 0; i < kMemberTypes.size(); ++i) out.push_back(kPrimitiveInt32);
    putI32(out, kLibraryId);

    putI32(out, g.highScore);
    putI32(out, g.maxVehs);
    // An empty pool is written as a reference to an array of length 0 and a missing one as null,
    // so the difference survives a round trip.
    if (g.rdmvehUpdated) {
        out.push_back(kMemberReference);
        putI32(out, kArrayId);
    } else {
        out.push_back(kObjectNull);
    }
    putI32(out, g.theDeviderUpdated);

    // Must test the same condition as above: each reference written needs its array after the
    // class record, under the same id.
    if (g.rdmvehUpdated) {
        out.push_back(kArraySinglePrimitive);
        putI32(out, kArrayId);
        putI32(out, static_cast<int32_t>(g.rdmvehUpdated->size()));
        out.push_back(kPrimitiveInt32);
        for (int32_t v : *g.rdmvehUpdated) putI32(out, v);
    }
    out.push_back(kMessageEnd);
    return out;
}

std::optional<garbage> decodeGarbage(std::span<const uint8_t> bytes, std::string* reason) {
    Reader r(bytes);
    garbage g;
    if (!readGarbage(r, g)) {
        // The reason is optional and is written only on failure; after a success the caller's
        // string is unchanged.
        if (reason) *reason = r.error();
        return std::nullopt;
    }
    return g;
}

void boundRecord(garbage& g, const std::string& source) {
    // The original values are kept so that the warning can show them next to the corrected ones.
    const int32_t score = g.highScore, vehicles = g.maxVehs;
    // The score has a lower bound only: -5 becomes 0, while a large value stays. The vehicle count
    // is limited on both sides, and the pool and its divider are left alone.
    g.highScore = std::max(g.highScore, int32_t{0});
    g.maxVehs = std::clamp(g.maxVehs, int32_t{0}, int32_t{kMaxVehicleCount});
    if (g.highScore != score || g.maxVehs != vehicles)
        Log::warning(source + ": out-of-range records (best score " + std::to_string(score) +
                     ", vehicles " + std::to_string(vehicles) + ") read as best score " +
                     std::to_string(g.highScore) + ", vehicles " + std::to_string(g.maxVehs));
}

}  // namespace tv
