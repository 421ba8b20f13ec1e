/*
 * Keeps integers and strings in two sorted maps and stores them as text: a header line, then one
 * entry a line. open fills the maps through parse, the setters change them and raise dirty_, and
 * Save writes the serialized text and lowers dirty_ once that has worked. A file that exists but
 * could not be read raises unreadable_, which makes Save merge the stored values in before it may
 * replace the file.
 */
#include "platform/prefs.h"

#include <charconv>
#include <vector>

#include "platform/files.h"
#include "platform/log.h"

namespace tv {
namespace {
constexpr std::string_view kHeader = "tarvock-prefs 1";
constexpr std::size_t kMaxKey = 256;
// Counted in bytes before escaping; parse allows twice as much for the escaped form.
constexpr std::size_t kMaxValue = 64 * 1024;
constexpr std::size_t kMaxFile = 4u << 20;

// In the file a space ends the key and a newline ends the entry, so a key holding either could not
// be read back.
bool validKey(std::string_view k) {
    if (k.empty() || k.size() > kMaxKey) return false;
    for (char c : k)
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\0') return false;
    return true;
}

// Keeps a value on one line. The backslash is doubled so that a typed backslash followed by n is
// not read back as a newline.
std::string escape(std::string_view v) {
    std::string o;
    for (char c : v) {
        switch (c) {
            case '\\':
                o += "\\\\";
                break;
            case '\n':
                o += "\\n";
                break;
            case '\r':
                o += "\\r";
                break;
            case '\0':
                o += "\\0";
                break;
            default:
                o += c;
        }
    }
    return o;
}

// Reverses escape and is strict: a form that escape does not write fails the whole value, and out
// may then hold a part of it.
bool unescape(std::string_view v, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] != '\\') {
            out += v[i];
            continue;
        }
        // Steps to the character after the backslash; a backslash that ends the value has none.
        if (++i >= v.size()) return false;
        switch (v[i]) {
            case '\\':
                out += '\\';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case '0':
                out += '\0';
                break;
            default:
                return false;
        }
    }
    return true;
}
}  // namespace

void Preferences::open(const std::filesystem::path& path) {
    // Drops all earlier state first, so a store opened again keeps nothing from the previous file.
    path_ = path;
    ints_.clear();
    strings_.clear();
    dirty_ = false;
    unreadable_ = false;
    std::string err;
    bool missing = false;
    auto text = files::readText(path, &err, kMaxFile, &missing);
    // readText gives no text in both cases; the missing flag tells a first launch from a file that
    // must be protected.
    if (!text && missing) {
        Log::info("preferences: no file at " + path.string() + ", first launch");
        return;
    }
    if (!text) {
        // It may be fine once it can be read again: never replaced until then.
        unreadable_ = true;
        Log::error("preferences: cannot read " + path.string() + " (" + err +
                   "); using defaults, and the file is not written until it can be read");
        return;
    }
    std::string reason;
    // Loading leaves dirty_ false, so a launch that changes nothing writes nothing.
    if (parse(*text, &reason)) return;
    auto bad = files::setAside(path);
    Log::warning("preferences: " + path.string() + " is damaged (" + reason + "); set aside as " +
                 (bad ? bad->string() : std::string("<could not move>")) + ", using defaults");
    ints_.clear();
    strings_.clear();
}

// Called by Save while unreadable_ is set. False means the file is there but still cannot be read,
// so it must not be replaced. With a=1 and b=2 stored and a=5 set in this launch, the maps end up
// with a=5 and b=2.
bool Preferences::takeInStoredFile() {
    std::string err;
    bool missing = false;
    auto text = files::readText(path_, &err, kMaxFile, &missing);
    // A file that has gone missing holds nothing to keep, so Save may go ahead.
    if (!text && !missing) return false;
    unreadable_ = false;
    Preferences stored;
    std::string reason;
    if (text && stored.parse(*text, &reason)) {
        // What this launch set wins; everything else stays as stored.
        for (auto& [k, v] : ints_) stored.ints_[k] = v;
        for (auto& [k, v] : strings_) stored.strings_[k] = v;
        ints_ = std::move(stored.ints_);
        strings_ = std::move(stored.strings_);
    } else if (text) {
        // Damaged text has no values to merge; it is moved aside and the values of this launch are
        // written alone.
        files::setAside(path_);
    }
    return true;
}

int Preferences::GetInt(std::string_view key, int def) const {
    // Only the integers are searched: a string under the same key gives def.
    auto it = ints_.find(key);
    return it == ints_.end() ? def : it->second;
}

void Preferences::SetInt(std::string_view key, int value) {
    if (!validKey(key)) {
        Log::warning("preferences: invalid key '" + std::string(key) + "' ignored");
        return;
    }
    auto it = ints_.find(key);
    // Setting the same value again leaves dirty_ alone, so repeated calls cause no file writes.
    if (it != ints_.end() && it->second == value) return;
    ints_[std::string(key)] = value;
    dirty_ = true;
}

std::string Preferences::GetString(std::string_view key, std::string_view def) const {
    auto it = strings_.find(key);
    return it == strings_.end() ? std::string(def) : it->second;
}

void Preferences::SetString(std::string_view key, std::string value) {
    // The limit is inclusive: 65536 bytes are kept, 65537 are refused and the old value stays.
    if (!validKey(key) || value.size() > kMaxValue) {
        Log::warning("preferences: invalid key or too long value for '" + std::string(key) +
                     "' ignored");
        return;
    }
    auto it = strings_.find(key);
    if (it != strings_.end() && it->second == value) return;
    strings_[std::string(key)] = std::move(value);
    dirty_ = true;
}

bool Preferences::HasKey(std::string_view key) const {
    return ints_.count(key) || strings_.count(key);
}

// Looks in both maps, since one key can hold an integer and a string at once. dirty_ is raised
// only if something was erased.
void Preferences::DeleteKey(std::string_view key) {
    if (auto it = ints_.find(key); it != ints_.end()) {
        ints_.erase(it);
        dirty_ = true;
    }
    if (auto it = strings_.find(key); it != strings_.end()) {
        strings_.erase(it);
        dirty_ = true;
    }
}

void Preferences::DeleteAll() {
    ints_.clear();
    strings_.clear();
    dirty_ = true;
}

// The maps are sorted, so equal contents give equal text, integers before strings.
std::string Preferences::serialize() const {
    std::string o(kHeader);
    o += '\n';
    for (auto& [k, v] : ints_) o += "i " + k + " " + std::to_string(v) + "\n";
    for (auto& [k, v] : strings_) o += "s " + k + " " + escape(v) + "\n";
    return o;
}

// Fills local maps and moves them into the members only at the end, which is what leaves the store
// untouched on failure.
bool Preferences::parse(std::string_view text, std::string* reason) {
    auto fail = [&](std::size_t line, const std::string& why) {
        if (reason) *reason = "line " + std::to_string(line) + ": " + why;
        return false;
    };
    std::map<std::string, int, std::less<>> ints;
    std::map<std::string, std::string, std::less<>> strings;
    std::size_t pos = 0, lineNo = 0;
    bool sawHeader = false;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        // The last line may lack its newline: substr with npos takes the rest, and pos then ends
        // the loop.
        std::string_view line = text.substr(pos, nl == std::string_view::npos ? nl : nl - pos);
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
        ++lineNo;
        if (!sawHeader) {
            if (line != kHeader) return fail(lineNo, "missing header");
            sawHeader = true;
            continue;
        }
        if (line.empty()) continue;
        // The shortest entry has four characters, as in "s k " with an empty value.
        if (line.size() < 4 || line[1] != ' ') return fail(lineNo, "malformed entry");
        char kind = line[0];
        std::string_view rest = line.substr(2);
        // Only the first space separates, so "s k a b" gives key k and value "a b".
        std::size_t sp = rest.find(' ');
        if (sp == std::string_view::npos) return fail(lineNo, "missing value");
        std::string_view key = rest.substr(0, sp), val = rest.substr(sp + 1);
        if (!validKey(key)) return fail(lineNo, "bad key");
        if (kind == 'i') {
            int v = 0;
            auto [p, ec] = std::from_chars(val.data(), val.data() + val.size(), v);
            // from_chars stops at the first character that does not fit, so "12x" gives 12 with p
            // short of the end. Empty or overflowing numbers set ec.
            if (ec != std::errc() || p != val.data() + val.size())
                return fail(lineNo, "bad integer for " + std::string(key));
            // A key listed twice keeps its later value.
            ints[std::string(key)] = v;
        } else if (kind == 's') {
            std::string v;
            // Escaping at most doubles a value, so anything longer cannot come from serialize and
            // is refused before it is unescaped.
            if (val.size() > kMaxValue * 2 || !unescape(val, v))
                return fail(lineNo, "bad string for " + std::string(key));
            strings[std::string(key)] = std::move(v);
        } else {
            return fail(lineNo, "unknown entry kind");
        }
    }
    if (!sawHeader) return fail(0, "empty file");
    ints_ = std::move(ints);
    strings_ = std::move(strings);
    return true;
}

bool Preferences::Save() {
    if (!dirty_) return true;
    // Without open there is no file to write; the changes stay pending.
    if (path_.empty()) return false;
    std::string err;
    if (unreadable_ && !takeInStoredFile()) {
        // Save may run every frame, so only the first failure in a row is logged; a successful
        // write arms the message again.
        if (!lastSaveFailed_)
            Log::error("preferences: " + path_.string() +
                       " still cannot be read; it is left as it is (values kept in memory)");
        lastSaveFailed_ = true;
        return false;
    }
    if (!files::writeAtomic(path_, serialize(), &err)) {
        if (!lastSaveFailed_)
            Log::error("preferences: could not write " + path_.string() + ": " + err +
                       " (values kept in memory)");
        lastSaveFailed_ = true;
        return false;
    }
    lastSaveFailed_ = false;
    dirty_ = false;
    return true;
}

}  // namespace tv
