// tarvock-save: inspect or write a progress record file.
//   tarvock-save dump FILE
//   tarvock-save write FILE HIGHSCORE MAXVEHS DIVIDER LIST   (LIST: "3,17,40", "" or "null")
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "services/garbage_codec.h"

namespace {

// Command-line front end for the progress record codec. Dumping reads the file, decodes it and
// prints one line of JSON; writing parses the arguments into a record, encodes it and replaces the
// file. The exit status is 0 on success, 1 when a file cannot be read, decoded or written, and
// this constant when the command line is wrong. Errors go to stderr, so stdout carries only the
// JSON.
constexpr int kBadArgs = 2;

int usage() {
    std::fputs(
        "usage: tarvock-save dump FILE\n"
        "       tarvock-save write FILE HIGHSCORE MAXVEHS DIVIDER LIST\n"
        "LIST is comma-separated vehicle indices, \"\" for an empty pool, \"null\" for none\n",
        stderr);
    return kBadArgs;
}

bool parseInt(std::string_view s, int32_t& out) {
    if (s.empty()) return false;
    const char* end = s.data() + s.size();
    auto [ptr, ec] = std::from_chars(s.data(), end, out);
    // The whole text must be consumed: "12x" stops at the x and is refused, as is a number too
    // large for 32 bits. The output may already hold 12 by then, so use it only on success.
    return ec == std::errc() && ptr == end;
}

bool parseList(std::string_view s, std::optional<std::vector<int32_t>>& out) {
    if (s == "null") {
        out.reset();
        return true;
    }
    // From here the list exists, so an empty argument gives an empty pool, distinct from the
    // absent one above.
    out.emplace();
    if (s.empty()) return true;
    for (;;) {
        auto comma = s.find(',');
        int32_t v = 0;
        // Without a comma, substr takes all that is left. A trailing comma, as in "3,", leaves an
        // empty last item, which parseInt refuses.
        if (!parseInt(s.substr(0, comma), v)) return false;
        out->push_back(v);
        if (comma == std::string_view::npos) return true;
        s.remove_prefix(comma + 1);
    }
}

int dump(const char* path) {
    std::string err;
    auto bytes = tv::files::readAll(path, &err);
    if (!bytes) {
        std::fprintf(stderr, "%s: %s\n", path, err.c_str());
        return 1;
    }
    auto g = tv::decodeGarbage(*bytes, &err);
    if (!g) {
        std::fprintf(stderr, "%s: not a progress record: %s\n", path, err.c_str());
        return 1;
    }
    // An absent pool prints as null and an empty one as [], keeping the two apart.
    std::string pool = "null";
    if (g->rdmvehUpdated) {
        pool = "[";
        for (std::size_t i = 0; i < g->rdmvehUpdated->size(); ++i) {
            if (i) pool += ',';
            pool += std::to_string((*g->rdmvehUpdated)[i]);
        }
        pool += ']';
    }
    std::printf("{\"highScore\":%d,\"maxVehs\":%d,\"rdmvehUpdated\":%s,\"theDeviderUpdated\":%d}\n",
                g->highScore, g->maxVehs, pool.c_str(), g->theDeviderUpdated);
    return 0;
}

int badArg(const char* name, const char* value) {
    std::fprintf(stderr, "bad %s: \"%s\"\n", name, value);
    return kBadArgs;
}

int write(const char* path, const char* hs, const char* mv, const char* div, const char* list) {
    tv::garbage g;
    // All arguments are parsed before the file is touched, so a bad one leaves an existing record
    // unchanged. Negative numbers pass, as only the syntax is checked.
    if (!parseInt(hs, g.highScore)) return badArg("HIGHSCORE", hs);
    if (!parseInt(mv, g.maxVehs)) return badArg("MAXVEHS", mv);
    if (!parseInt(div, g.theDeviderUpdated)) return badArg("DIVIDER", div);
    if (!parseList(list, g.rdmvehUpdated)) return badArg("LIST", list);
    std::string err;
    if (!tv::files::writeAtomic(path, tv::encodeGarbage(g), &err)) {
        std::fprintf(stderr, "%s: %s\n", path, err.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    std::string_view cmd = argv[1];
    if (cmd == "dump" && argc == 3) return dump(argv[2]);
    // Seven counts the program name, the command and five values; a quoted empty list still counts
    // as one.
    if (cmd == "write" && argc == 7) return write(argv[2], argv[3], argv[4], argv[5], argv[6]);
    return usage();
}
