/*
 * Plays the part of an online game service on the local machine: achievements, scores and saved
 * games live in memory and are stored as JSON and slot files in one folder. The constructor reads
 * the definitions first and the stored state after them, and accepted reports and commits are
 * written back within the call. Callbacks are queued with a due frame and run from pump(), which
 * the scene system calls at the start of a frame. Saved games need Initialize, a finished sign-in
 * and an open before a read or commit. A file that cannot be read is remembered and left alone
 * until a later read succeeds.
 */
#include "platform/game_service.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <nlohmann/json.hpp>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/ui_builder.h"

namespace tv::gs {

using nlohmann::json;

// The switch has no default, so a compiler can warn when an enumerator is added without a text;
// the "?" after it answers for a value outside the enumeration.
const char* statusName(RequestStatus s) {
    switch (s) {
        case RequestStatus::Success:
            return "success";
        case RequestStatus::TimeoutError:
            return "timeout";
        case RequestStatus::InternalError:
            return "internal error";
        case RequestStatus::AuthenticationError:
            return "authentication error";
        case RequestStatus::BadInputError:
            return "bad input";
    }
    return "?";
}

namespace {

// Counted in bytes of the unescaped name, so a name with multi-byte characters reaches the limit
// with fewer characters.
constexpr std::size_t kMaxSlotName = 100;
constexpr std::size_t kMaxSlotBytes = 3u << 20;  // the service's limit for one saved game

// Uses the system clock because the value is stored and compared across launches, which a steady
// clock with its arbitrary start would not allow.
std::int64_t wallClockMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// True for the empty string too, since all_of holds on an empty range; opening a slot relies on
// this to refuse both "" and "   ". The unsigned char parameter keeps isspace defined for bytes
// above 127.
bool blank(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); });
}

// Slot names come from the game's settings; the file name must never leave the folder.
std::string fileStem(const std::string& name) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    // Iterating as unsigned char matters twice: isalnum is undefined for negative values, and the
    // shifts below need 0..255 to stay inside the 16 hex digits.
    for (unsigned char c : name) {
        if (std::isalnum(c) || c == '_' || c == '-') {
            out += static_cast<char>(c);
        } else {
            // The escape character itself is escaped as well, so two names cannot share a file and
            // nameFromStem can undo the result. "My Save" becomes "My%20Save" and "../a" becomes
            // "%2e%2e%2fa", which has neither a dot nor a separator left.
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The inverse of fileStem, used for the index keys and for file names found in the slots folder.
// It returns nullopt for a malformed escape, so a foreign file is passed over and not given a
// made-up name.
std::optional<std::string> nameFromStem(const std::string& stem) {
    std::string out;
    for (std::size_t i = 0; i < stem.size(); ++i) {
        if (stem[i] != '%') {
            out += stem[i];
            continue;
        }
        // An escape needs two characters after the '%'. In "a%2" the '%' is at 1 and 1 + 2 reaches
        // the size 3, so the stem is refused; in "%20" it is at 0 and 2 is still inside.
        if (i + 2 >= stem.size()) return std::nullopt;
        auto digit = [](char c) {
            // Accepts lower-case digits only, because that is what fileStem writes; "%2F" is
            // therefore refused where "%2f" gives '/'.
            return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        };
        int hi = digit(stem[i + 1]), lo = digit(stem[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        // Skips the two digits; the loop's own increment steps over the '%'.
        i += 2;
    }
    return out;
}

// Like the two readers below, treats a value of the wrong type as if the key were absent, so
// hand-edited data falls back to the default and does not throw. The object check is the caller's:
// find needs j to be an object to be of use.
std::string getString(const json& j, const char* key, std::string def) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : def;
}
bool getBool(const json& j, const char* key, bool def) {
    auto it = j.find(key);
    return it != j.end() && it->is_boolean() ? it->get<bool>() : def;
}
// An integer outside the range is pulled to its nearest end, while a fraction or a text gives the
// default. With the range 1 to 1000000, 0 becomes 1 and 2.5 becomes def. Clamping in 64 bits
// before the cast keeps a huge number from wrapping in int.
int getInt(const json& j, const char* key, int def, int lo, int hi) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer()) return def;
    return static_cast<int>(std::clamp<std::int64_t>(it->get<std::int64_t>(), lo, hi));
}

// Missing and Damaged both leave the caller free to write a new file, while Unreadable does not:
// the content may be good and must not be replaced. mayWrite rests on this difference.
enum class JsonRead { Ok, Missing, Unreadable, Damaged };

// A damaged file is set aside (kept, never emptied) and the line says so; a file that
// exists but cannot be read is left where it is.
JsonRead readJson(const std::filesystem::path& p, json& out, std::string* why = nullptr) {
    std::string err;
    bool missing = false;
    // The separate missing flag tells an absent file, normal on a first launch, from one that
    // exists but failed to read. Text beyond 1 MiB is not accepted.
    auto text = files::readText(p, &err, 1u << 20, &missing);
    if (!text && missing) return JsonRead::Missing;
    if (!text) {
        Log::warning("game service: cannot read " + p.string() + ": " + err +
                     "; it is kept as it is and not written until it can be read");
        return JsonRead::Unreadable;
    }
    // With exceptions switched off, a syntax error comes back as a discarded value. An array or a
    // bare number parses but is refused as well, because the callers look up keys in the result.
    auto doc = json::parse(*text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        auto bad = files::setAside(p);
        const std::string aside = bad ? "set aside as " + bad->filename().string()
                                      : std::string("could not be set aside");
        // A caller that passes `why` takes over the warning and can add to it, as loadState does
        // for the slot index; otherwise it is logged here.
        if (why)
            *why = aside;
        else
            Log::warning("game service: " + p.string() + " is not a JSON object; " + aside +
                         ", starting it afresh");
        return JsonRead::Damaged;
    }
    out = std::move(doc);
    return JsonRead::Ok;
}

// A failed write is logged and not reported to the caller, so the state in memory stays ahead of
// the file until a later save succeeds.
void writeJson(const std::filesystem::path& p, const json& doc) {
    std::string err;
    // Texts from outside (descriptions, names) must never make the dump throw.
    if (!files::writeAtomic(p, doc.dump(2, ' ', false, json::error_handler_t::replace), &err))
        Log::error("game service: cannot write " + p.string() + ": " + err);
}

// The file name is left out because the index already uses it, escaped, as the key; isOpen is left
// out because it belongs to one opening and not to the stored game.
json metaToJson(const SavedGameMetadata& m) {
    return {{"description", m.description},
            {"lastModifiedMs", m.lastModifiedMs},
            {"totalTimePlayedSeconds", m.totalTimePlayedSeconds},
            {"coverImage", m.coverImage},
            {"version", m.version}};
}

// Each field is taken only if it has the right type, so one bad value costs that field and not the
// whole slot. The caller must fill in filename, which is not in the JSON.
SavedGameMetadata metaFromJson(const json& j) {
    SavedGameMetadata m;
    if (!j.is_object()) return m;
    if (auto it = j.find("description"); it != j.end() && it->is_string()) m.description = *it;
    if (auto it = j.find("lastModifiedMs"); it != j.end() && it->is_number_integer())
        m.lastModifiedMs = *it;
    if (auto it = j.find("totalTimePlayedSeconds"); it != j.end() && it->is_number())
        m.totalTimePlayedSeconds = *it;
    if (auto it = j.find("coverImage"); it != j.end() && it->is_string()) m.coverImage = *it;
    // The parser marks non-negative integers as unsigned, so a negative version is ignored here
    // and cannot turn into a huge number.
    if (auto it = j.find("version"); it != j.end() && it->is_number_unsigned()) m.version = *it;
    return m;
}

// Ties the client to the scene: it owns the client and drives its queue once per beginFrame.
// Without that call no callback of the service would run.
class GameServiceSystem : public SceneSystem {
  public:
    std::shared_ptr<GameServiceClient> client;
    // Points into the object that client owns, kept so that the engine can reach the functions
    // which are not part of the general client interface. Both are set together when a local
    // service is installed.
    LocalGameService* local = nullptr;
    // Set by GameServices::Activate and cleared by a new installation; until then
    // GameServices::active reports no client even though one exists and is pumped.
    bool active = false;
    void beginFrame(Scene&) override {
        if (client) client->pump();
    }
};

// Creates the system on first use, so the order in which the entry points are called does not
// matter here. The const lookups at the end of the file do not create it and have to handle its
// absence.
GameServiceSystem& systemOf(Scene& scene) {
    if (auto* s = scene.system<GameServiceSystem>()) return *s;
    return *scene.emplaceSystem<GameServiceSystem>();
}

}  // namespace

// ---- options ----

std::optional<LocalGameService::Options> LocalGameService::Options::parse(std::string_view text,
                                                                          std::string* err) {
    Options o;
    std::size_t pos = 0;
    // The <= lets an empty text or a trailing comma run one more pass with an empty word, which is
    // skipped. After the last word pos is size + 1, which ends the loop.
    while (pos <= text.size()) {
        std::size_t end = text.find(',', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string word(text.substr(pos, end - pos));
        // For a word of blanks alone find_first_not_of gives npos, and the erase empties it. On
        // the next line npos + 1 wraps to 0, so erasing an empty word is harmless.
        word.erase(0, word.find_first_not_of(" \t"));
        word.erase(word.find_last_not_of(" \t") + 1);
        pos = end + 1;
        if (word.empty()) continue;
        // Matches "key=value" and stores the value only when it is entirely a number from 1 to
        // 100000. "signin-frames=30" sets 30; "signin-frames=30x" and "signin-frames=0" return
        // false and end up as an unknown option. The catch covers text that stoi cannot convert or
        // that overflows int.
        auto number = [&](std::string_view key, int& out) {
            if (word.rfind(key, 0) != 0) return false;
            try {
                std::size_t used = 0;
                int v = std::stoi(word.substr(key.size()), &used);
                if (used != word.size() - key.size() || v < 1 || v > 100000) return false;
                out = v;
                return true;
            } catch (...) {
                return false;
            }
        };
        // A later word wins over an earlier one for the same operation: "fail-open,timeout-open"
        // leaves a timeout.
        if (word == "refuse-signin")
            o.refuseSignIn = true;
        else if (word == "signed-in")
            o.signedInAtStart = true;
        else if (word == "fail-open")
            o.open = Fault::Fail;
        else if (word == "fail-read")
            o.read = Fault::Fail;
        else if (word == "fail-commit")
            o.commit = Fault::Fail;
        else if (word == "timeout-open")
            o.open = Fault::TimeOut;
        else if (word == "timeout-read")
            o.read = Fault::TimeOut;
        else if (word == "timeout-commit")
            o.commit = Fault::TimeOut;
        else if (word == "conflict")
            o.conflictOnOpen = true;
        else if (number("signin-frames=", o.signInFrames)) {
        } else if (number("timeout-frames=", o.timeoutFrames)) {
        } else {
            // One unknown word rejects the whole text, so a misspelled option cannot pass
            // unnoticed with the others in force.
            if (err) *err = "unknown game service option \"" + word + "\"";
            return std::nullopt;
        }
    }
    return o;
}

// ---- the local service ----

struct LocalGameService::OverlayRef {
    Ref<GameObject> root;
};

LocalGameService::LocalGameService(Scene& scene, std::filesystem::path folder,
                                   std::string_view definitionsJson, Options opts)
    : options(opts), scene_(scene), folder_(std::move(folder)) {
    // The definitions are needed only during construction, as the parsed document holds its own
    // copy; the caller's text may go away afterwards.
    auto doc = json::parse(definitionsJson, nullptr, false);
    const json* defs = nullptr;
    if (!doc.is_discarded() && doc.is_object())
        if (auto it = doc.find("definitions"); it != doc.end() && it->is_array()) defs = &*it;
    // The service still starts without definitions: reports for achievements and boards are then
    // refused, while saved games work. Stored progress is kept aside by the merge functions.
    if (!defs) Log::error("game service: no definitions in the services data");
    if (defs) {
        for (const auto& d : *defs) {
            if (!d.is_object() || !d.contains("id") || !d["id"].is_string()) continue;
            std::string id = d["id"];
            std::string type = getString(d, "type", "");
            if (type == "leaderboard") {
                // The stored flag is true when a larger score is better. Any order text other than
                // "smaller-is-better", including none, counts as larger.
                boardDefs_[id] = getString(d, "order", "larger-is-better") != "smaller-is-better";
            } else if (type == "achievement") {
                AchievementDef a;
                a.incremental = getBool(d, "incremental", false);
                // One-shot achievements get 0 total steps, and the clamps elsewhere use that to
                // hold their step count at 0. An incremental one has at least 1.
                a.totalSteps = a.incremental ? getInt(d, "steps", 1, 1, 1000000) : 0;
                a.title = getString(d, "title", "");
                a.description = getString(d, "description", "");
                defs_[id] = a;
            }
            if (d.contains("name") && d["name"].is_string()) names_[id] = d["name"];
            if (std::string t = getString(d, "title", ""); !t.empty()) titles_[id] = t;
        }
    }
    std::error_code ec;
    // The folder is left uncreated when writing is disabled for it; the reads in loadState cope
    // with a folder that does not exist.
    if (!files::writesDisabledFor(folder_))
        std::filesystem::create_directories(folder_ / "slots", ec);
    if (ec) Log::error("game service: cannot create " + folder_.string() + ": " + ec.message());
    // Must come after the definitions: the merges sort stored entries into known and unknown by
    // looking them up, so loading earlier would treat every entry as unknown.
    loadState();
    if (options.signedInAtStart) signedIn_ = true;
}

LocalGameService::~LocalGameService() = default;

// Adds a stored document to what is in memory. It runs at launch, and again from mayWrite when a
// file that could not be read at first becomes readable, so it must not overwrite progress made in
// between.
void LocalGameService::mergeAchievements(const json& doc) {
    for (auto& [id, v] : doc.items()) {
        if (!v.is_object()) continue;
        auto def = defs_.find(id);
        // Definitions that could not be read this launch: their stored state is kept as is.
        if (def == defs_.end()) {
            // try_emplace keeps the first copy if the same id is merged again. saveAchievements
            // writes these entries back, so an achievement missing from the definitions does not
            // lose its progress.
            unknownAchievements_.try_emplace(id, v);
            continue;
        }
        AchievementState s;
        if (auto it = v.find("steps"); it != v.end() && it->is_number_integer())
            s.currentSteps = static_cast<int>(std::clamp<std::int64_t>(
                it->get<std::int64_t>(), 0, std::max(0, def->second.totalSteps)));
        if (auto it = v.find("unlocked"); it != v.end() && it->is_boolean()) s.unlocked = *it;
        // Memory holds only what this launch added (it starts empty, also when the file
        // could not be read at first): the two add up.
        auto& mine = achievements_[id];
        // If 3 of 10 steps were made this launch and the file holds 4, the result is 7; with 9 in
        // the file it is capped at 10. The sum is made in 64 bits so that it cannot overflow
        // before the cap.
        mine.currentSteps = static_cast<int>(std::min<std::int64_t>(
            std::max(0, def->second.totalSteps), std::int64_t{mine.currentSteps} + s.currentSteps));
        mine.unlocked = mine.unlocked || s.unlocked;
    }
}

void LocalGameService::mergeLeaderboards(const json& doc) {
    for (auto& [id, v] : doc.items()) {
        if (!v.is_number_integer()) continue;
        auto def = boardDefs_.find(id);
        if (def == boardDefs_.end()) {
            unknownBoards_.try_emplace(id, v);
            continue;
        }
        const auto stored = v.get<std::int64_t>();
        auto it = boards_.find(id);
        // Takes the better of the two scores by the board's own order. With 300 in memory and 500
        // in the file, a larger-is-better board ends at 500 and a smaller-is-better one at 300.
        if (it == boards_.end() || (def->second ? stored > it->second : stored < it->second))
            boards_[id] = stored;
    }
}

// Guards a write to a file that could not be read at launch. It tries the read again and, on
// success, merges the content before allowing the write; a file now missing or set aside as
// damaged has nothing to merge and may be written. False means that the change stays in memory for
// now.
bool LocalGameService::mayWrite(const std::string& file) {
    if (!unreadable_.count(file)) return true;
    json doc;
    const auto got = readJson(folder_ / file, doc);
    if (got == JsonRead::Unreadable) return false;
    unreadable_.erase(file);
    if (got == JsonRead::Ok) {
        if (file == "achievements.json") mergeAchievements(doc);
        if (file == "leaderboards.json") mergeLeaderboards(doc);
    }
    return true;
}

// Restores everything in a fixed order: the index first, then slot files that it does not name,
// then the data of both. A slot has to be in slots_ before the data loop for its content to be
// loaded.
void LocalGameService::loadState() {
    auto read = [&](const char* file, json& doc, std::string* why = nullptr) {
        const auto got = readJson(folder_ / file, doc, why);
        if (got == JsonRead::Unreadable) unreadable_.insert(file);
        return got;
    };
    json doc;
    if (read("player.json", doc) == JsonRead::Ok)
        if (auto it = doc.find("name");
            it != doc.end() && it->is_string() && !it->get<std::string>().empty())
            playerName_ = *it;
    if (json d; read("achievements.json", d) == JsonRead::Ok) mergeAchievements(d);
    if (json d; read("leaderboards.json", d) == JsonRead::Ok) mergeLeaderboards(d);
    json index;
    std::string aside;
    const auto got = read("slots.json", index, &aside);
    if (got == JsonRead::Ok) {
        for (auto& [stem, v] : index.items()) {
            auto name = nameFromStem(stem);
            // A key that does not decode or is too long is left out, since opening a slot would
            // refuse such a length as well.
            if (!name || !v.is_object() || name->size() > kMaxSlotName) continue;
            Slot s;
            s.meta = metaFromJson(v.contains("meta") ? v["meta"] : json::object());
            s.meta.filename = *name;
            if (v.contains("conflict")) {
                s.conflictMeta = metaFromJson(v["conflict"]);
                s.conflictMeta->filename = *name;
            }
            // Keeps nextVersion_ above every version loaded, because a conflict is settled by
            // version number alone and the two sides must differ. A slot at version 7 with a
            // conflict at 9 raises it to at least 10.
            nextVersion_ = std::max({nextVersion_, s.meta.version + 1,
                                     s.conflictMeta ? s.conflictMeta->version + 1 : 0});
            slots_[*name] = std::move(s);
        }
    }
    // Slot files the index does not name (a damaged, unreadable or lost index) are still the
    // player's data: they come back with fresh metadata, never emptied.
    int adopted = 0;
    std::error_code ec;
    // The error_code forms do not throw; a missing or unreadable folder ends the loop, and launch
    // goes on with the slots from the index.
    for (auto it = std::filesystem::directory_iterator(folder_ / "slots", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const auto& p = it->path();
        if (p.extension() != ".data") continue;
        // fileStem leaves no dot in its result, so removing the last extension gives back the
        // complete escaped name.
        auto name = nameFromStem(p.stem().string());
        // A slot already named by the index keeps the metadata from there; only the others are
        // taken in.
        if (!name || name->empty() || name->size() > kMaxSlotName || slots_.count(*name)) continue;
        Slot s;
        s.meta.filename = *name;
        s.meta.version = nextVersion_++;
        s.meta.lastModifiedMs = wallClockMs();
        slots_[*name] = std::move(s);
        ++adopted;
    }
    for (auto& [name, s] : slots_) {
        readSlotData(name, s);
        if (s.conflictMeta) {
            auto data = files::readAll(slotPath(name, ".conflict"), nullptr, kMaxSlotBytes);
            // A conflict file that cannot be read yields empty data and not an empty optional.
            // Opening a slot dereferences conflictData whenever conflictMeta is set, so the two
            // must be present together.
            s.conflictData = data ? std::move(*data) : Bytes{};
        }
    }
    if (got == JsonRead::Damaged)
        Log::warning("game service: slots.json is damaged; " + aside + ", index rebuilt from " +
                     std::to_string(adopted) + " slot file(s)");
    else if (adopted > 0)
        Log::warning("game service: " + std::to_string(adopted) +
                     " slot file(s) missing from slots.json taken back into the index");
}

// Loads the slot's data and records whether the stored copy is out of reach. A missing file counts
// as readable and leaves s.data as it was. Reads and commits call it again for an unreadable slot,
// so a passing failure heals without a restart.
bool LocalGameService::readSlotData(const std::string& name, Slot& s) {
    std::string err;
    bool missing = false;
    auto data = files::readAll(slotPath(name, ".data"), &err, kMaxSlotBytes, &missing);
    s.unreadable = !data && !missing;
    if (data) s.data = std::move(*data);
    if (s.unreadable)
        Log::warning("game service: cannot read slot " + name + ": " + err +
                     "; it is kept as it is and not written until it can be read");
    return !s.unreadable;
}

void LocalGameService::saveAchievements() {
    // Has to precede building the document: it may merge the file's content into achievements_,
    // and a document built before would overwrite that content with the smaller state.
    if (!mayWrite("achievements.json")) return;
    json doc = json::object();
    // Unknown entries go first so that a known id of the same name would replace them.
    for (auto& [id, v] : unknownAchievements_) doc[id] = v;
    for (auto& [id, s] : achievements_)
        doc[id] = {{"steps", s.currentSteps}, {"unlocked", s.unlocked}};
    writeJson(folder_ / "achievements.json", doc);
}

void LocalGameService::saveLeaderboards() {
    // As for achievements, the check may merge stored scores into boards_ and so comes before the
    // document is built.
    if (!mayWrite("leaderboards.json")) return;
    json doc = json::object();
    for (auto& [id, v] : unknownBoards_) doc[id] = v;
    for (auto& [id, best] : boards_) doc[id] = best;
    writeJson(folder_ / "leaderboards.json", doc);
}

std::filesystem::path LocalGameService::slotPath(const std::string& name,
                                                 std::string_view ext) const {
    return folder_ / "slots" / (fileStem(name) + std::string(ext));
}

// Writes the slot's data, its second version if there is one, and then the index of all slots. The
// result speaks for the data file alone; trouble with the other two is logged. The name must
// already be in slots_, as at() throws otherwise.
bool LocalGameService::saveSlot(const std::string& name) {
    const Slot& s = slots_.at(name);
    std::string err;
    bool ok = true;
    // An unreadable slot holds no real data in memory, so writing it would replace the player's
    // file with nothing; it is skipped and ok stays true.
    if (!s.unreadable) ok = files::writeAtomic(slotPath(name, ".data"), s.data, &err);
    if (!ok) Log::error("game service: cannot store slot " + name + ": " + err);
    if (s.conflictData && !files::writeAtomic(slotPath(name, ".conflict"), *s.conflictData, &err))
        Log::error("game service: cannot store the second version of " + name + ": " + err);
    // The index is one file for all slots, so it is rebuilt whole even though only one slot
    // changed.
    json doc = json::object();
    for (auto& [n, slot] : slots_) {
        json v = {{"meta", metaToJson(slot.meta)}};
        if (slot.conflictMeta) v["conflict"] = metaToJson(*slot.conflictMeta);
        doc[fileStem(n)] = v;
    }
    if (mayWrite("slots.json")) writeJson(folder_ / "slots.json", doc);
    return ok;
}

// Delays of less than one frame are raised to one, so a callback cannot run inside the call that
// asked for it. At frame 10, post(0) and post(1) are both due at 11, in the next pump.
void LocalGameService::post(int frames, std::function<void()> run) {
    queue_.push_back({frame_ + std::max(1, frames), std::move(run)});
}

// Advances the frame count and runs what has come due. The due entries are moved out of queue_
// before any of them runs, because a callback may post again and would otherwise change the list
// being walked; its new entry is due in a later frame at the earliest.
void LocalGameService::pump() {
    ++frame_;
    std::vector<Pending> due;
    // Stable, as is the sort below, so that answers due in the same frame run in the order in
    // which they were posted.
    auto split = std::stable_partition(queue_.begin(), queue_.end(),
                                       [&](const Pending& p) { return p.dueFrame <= frame_; });
    due.assign(std::make_move_iterator(queue_.begin()), std::make_move_iterator(split));
    queue_.erase(queue_.begin(), split);
    std::stable_sort(due.begin(), due.end(),
                     [](const Pending& a, const Pending& b) { return a.dueFrame < b.dueFrame; });
    for (auto& p : due) p.run();
}

// Queued faults go first, oldest first, and each is used once; after them the standing option
// applies. Sign-in and reports have no standing fault here. A queued Fault::None is taken too and
// lets one operation through despite an option such as fail-open.
LocalGameService::Fault LocalGameService::takeFault(Op op) {
    auto& list = nextFaults_[op];
    if (!list.empty()) {
        Fault f = list.front();
        list.erase(list.begin());
        return f;
    }
    switch (op) {
        case Op::Open:
            return options.open;
        case Op::Read:
            return options.read;
        case Op::Commit:
            return options.commit;
        default:
            return Fault::None;
    }
}

// Entries add up across calls: two for Fail and then one for TimeOut give fail, fail, timeout. A
// count of zero or less adds nothing.
void LocalGameService::failNext(Op op, Fault fault, int count) {
    for (int i = 0; i < count; ++i) nextFaults_[op].push_back(fault);
}

void LocalGameService::Initialize(const ClientConfiguration& config) {
    // The first configuration stays in force; a second call changes nothing, even with other
    // settings.
    if (initialized_) return;  // once per process run of the client
    config_ = config;
    initialized_ = true;
}

void LocalGameService::Authenticate(std::function<void(bool)> callback) {
    ++authCalls_;
    if (debugLog_) Log::info("game service: sign-in started");
    // The fault is taken now and not when the answer runs, so attempts use up queued faults in the
    // order of the calls.
    Fault f = takeFault(Op::SignIn);
    const bool refuse = options.refuseSignIn || f != Fault::None;
    // A timeout differs from a refusal only in how long the answer takes; the callback gets false
    // in both cases.
    const int frames = f == Fault::TimeOut ? options.timeoutFrames : options.signInFrames;
    post(frames, [this, refuse, cb = std::move(callback)] {
        if (!refuse) {
            // The player file is written on the change from signed out to signed in, so repeating
            // the sign-in does not rewrite it.
            if (!signedIn_ && mayWrite("player.json"))
                writeJson(folder_ / "player.json", {{"name", playerName_}});
            // Set before the callback runs, so the callback can already report progress or open a
            // saved game.
            signedIn_ = true;
        }
        if (debugLog_)
            Log::info(refuse ? "game service: sign-in failed" : "game service: signed in");
        if (cb) cb(!refuse);
    });
}

void LocalGameService::signOut() {
    signedIn_ = false;
}

std::optional<LocalGameService::AchievementDef> LocalGameService::definition(
    const std::string& id) const {
    auto it = defs_.find(id);
    if (it == defs_.end()) return std::nullopt;
    return it->second;
}

LocalGameService::AchievementState LocalGameService::achievement(const std::string& id) const {
    auto it = achievements_.find(id);
    // An id without stored state gives the default state, whether or not it is defined;
    // definition() tells the two apart.
    return it == achievements_.end() ? AchievementState{} : it->second;
}

std::optional<std::int64_t> LocalGameService::bestScore(const std::string& id) const {
    auto it = boards_.find(id);
    if (it == boards_.end()) return std::nullopt;
    return it->second;
}

// The pointer refers to the service's own entry and not to a copy, so later commits show through
// it.
const LocalGameService::Slot* LocalGameService::slot(const std::string& name) const {
    auto it = slots_.find(name);
    return it == slots_.end() ? nullptr : &it->second;
}

void LocalGameService::ReportProgress(const std::string& id, double percent, DoneCallback done) {
    // Recorded ahead of the checks, so the list also holds calls that are refused below.
    calls_.push_back({Call::Kind::Progress, id, percent, 0, 0});
    bool ok = false;
    if (!signedIn_) {
        Log::warning("game service: progress for " + id + " while signed out");
    } else if (!defs_.count(id)) {
        // The order of the conditions matters: a queued Report fault is used up only by a call
        // that passed the sign-in and id checks.
        Log::warning("game service: no achievement " + id);
    } else if (takeFault(Op::Report) == Fault::None) {
        auto& s = achievements_[id];
        const auto& def = defs_[id];
        // Only 100 or more changes the stored state; 50 is answered with success and writes
        // nothing. An achievement that is already unlocked is not written again.
        if (percent >= 100.0 && !s.unlocked) {
            s.unlocked = true;
            // Brings the counter in line with the unlocked state, so an incremental achievement of
            // 10 steps shows 10 and not its last count.
            if (def.incremental) s.currentSteps = def.totalSteps;
            saveAchievements();
        }
        ok = true;
    }
    // Refused reports are answered through the queue as well, so a caller sees the same timing
    // whatever the outcome.
    if (done) post(1, [done, ok] { done(ok); });
}

void LocalGameService::IncrementAchievement(const std::string& id, std::int32_t steps,
                                            DoneCallback done) {
    calls_.push_back({Call::Kind::Increment, id, 0, steps, 0});
    bool ok = false;
    auto def = defs_.find(id);
    if (!signedIn_) {
        Log::warning("game service: increment of " + id + " while signed out");
    } else if (def == defs_.end() || !def->second.incremental || steps <= 0) {
        // Covers three cases: an unknown id, a one-shot achievement, and a step count of zero or
        // below, which could otherwise take progress back.
        Log::warning("game service: " + id + " cannot be incremented by " + std::to_string(steps));
    } else if (takeFault(Op::Report) == Fault::None) {
        auto& s = achievements_[id];
        const int total = def->second.totalSteps;
        // Added in 64 bits because steps may be close to the int32 limit. With 8 of 10 done, 5
        // more gives 10, and the next line unlocks it.
        s.currentSteps =
            static_cast<int>(std::min<std::int64_t>(total, std::int64_t{s.currentSteps} + steps));
        if (s.currentSteps >= total) s.unlocked = true;
        saveAchievements();
        ok = true;
    }
    if (done) post(1, [done, ok] { done(ok); });
}

void LocalGameService::ReportScore(std::int64_t score, const std::string& id, DoneCallback done) {
    calls_.push_back({Call::Kind::Score, id, 0, 0, score});
    bool ok = false;
    auto def = boardDefs_.find(id);
    if (!signedIn_) {
        Log::warning("game service: score for " + id + " while signed out");
    } else if (def == boardDefs_.end()) {
        Log::warning("game service: no leaderboard " + id);
    } else if (takeFault(Op::Report) == Fault::None) {
        auto it = boards_.find(id);
        // The first score on a board is the best by definition; after that an equal score is not
        // better and causes no write. A lower score is still answered with success.
        const bool better =
            it == boards_.end() || (def->second ? score > it->second : score < it->second);
        if (better) {
            boards_[id] = score;
            saveLeaderboards();
        }
        ok = true;
    }
    if (done) post(1, [done, ok] { done(ok); });
}

// ---- saved games ----

namespace {

// Lives on the stack during one conflict callback and collects the game's choice. The sides are
// told apart by version only, so the metadata handed back must carry the version it was given.
class Resolver : public ConflictResolver {
  public:
    explicit Resolver(std::uint64_t a, std::uint64_t b) : original_(a), unmerged_(b) {}
    void ChooseMetadata(const SavedGameMetadata& chosen) override {
        // A version of neither side is ignored and an earlier valid choice stands; with several
        // valid calls the last one counts.
        if (chosen.version == original_ || chosen.version == unmerged_)
            choice_ = chosen.version;
        else
            Log::warning(
                "game service: the chosen version belongs to neither side of the conflict");
    }
    std::optional<std::uint64_t> choice() const { return choice_; }

  private:
    std::uint64_t original_, unmerged_;
    std::optional<std::uint64_t> choice_;
};

}  // namespace

void LocalGameService::OpenWithManualConflictResolution(const std::string& name, DataSource,
                                                        bool prefetchDataOnConflict,
                                                        ConflictCallback onConflict,
                                                        OpenCallback done) {
    // Answers an open with an error and default metadata. It copies done into the queue, so it
    // must not be used once done has been moved into the success entry below.
    auto fail = [&](RequestStatus st, int frames) {
        post(frames, [done, st] {
            if (done) done(st, SavedGameMetadata{});
        });
    };
    if (!initialized_ || !config_.savedGamesEnabled) {
        Log::warning("game service: saved games are not enabled");
        return fail(RequestStatus::InternalError, 1);
    }
    if (!signedIn_) return fail(RequestStatus::AuthenticationError, 1);
    // Slot names longer than the limit are refused here for the same reason that loadState skips
    // them: both sides must accept the same names.
    if (blank(name) || name.size() > kMaxSlotName) {
        Log::warning("game service: unusable slot name \"" + name + "\"");
        return fail(RequestStatus::BadInputError, 1);
    }
    // Comes after the other checks, so a queued open fault waits for a request that would have
    // succeeded.
    switch (takeFault(Op::Open)) {
        case Fault::Fail:
            return fail(RequestStatus::InternalError, 1);
        case Fault::TimeOut:
            return fail(RequestStatus::TimeoutError, options.timeoutFrames);
        case Fault::None:
            break;
    }
    post(1, [this, name, prefetchDataOnConflict, onConflict = std::move(onConflict),
             done = std::move(done)] {
        // Opening a name that does not exist creates it. The new slot is stored at once with empty
        // data, so it is in the index even if nothing is ever committed.
        auto [it, created] = slots_.try_emplace(name);
        Slot& s = it->second;
        if (created) {
            s.meta.filename = name;
            s.meta.version = nextVersion_++;
            s.meta.lastModifiedMs = wallClockMs();
            saveSlot(name);
        }
        // With this option each open meets a conflict, since resolving one clears it and the next
        // open makes another. The second side is a copy of the first with its own version and a
        // time 1 ms later, so that a choice by newest picks it.
        if (options.conflictOnOpen && !s.conflictMeta) {
            s.conflictMeta = s.meta;
            s.conflictMeta->version = nextVersion_++;
            s.conflictMeta->lastModifiedMs = s.meta.lastModifiedMs + 1;
            s.conflictMeta->description = s.meta.description + " (other device)";
            s.conflictData = s.data;
        }
        if (s.conflictMeta) {
            Resolver resolver(s.meta.version, s.conflictMeta->version);
            // The callback gets copies, so opening or committing slots from inside it cannot
            // change the values it is comparing.
            SavedGameMetadata original = s.meta, unmerged = *s.conflictMeta;
            Bytes originalData = prefetchDataOnConflict ? s.data : Bytes{};
            Bytes unmergedData = prefetchDataOnConflict ? *s.conflictData : Bytes{};
            if (onConflict) onConflict(resolver, original, originalData, unmerged, unmergedData);
            // Without a choice the conflict stays in the slot and the next open asks again;
            // neither version is dropped.
            if (!resolver.choice()) {
                Log::warning("game service: conflict in " + name + " left unresolved");
                if (done) done(RequestStatus::InternalError, SavedGameMetadata{});
                return;
            }
            Slot& again = slots_[name];  // the callback may have opened other slots
            // Only the unmerged side needs copying, as the original is already in place; after
            // that the second version is dropped either way.
            if (*resolver.choice() == again.conflictMeta->version) {
                again.meta = *again.conflictMeta;
                again.data = *again.conflictData;
            }
            again.conflictMeta.reset();
            again.conflictData.reset();
            std::error_code ec;
            // saveSlot does not delete conflict files, so the settled one is removed here. The
            // save that follows writes the index without the conflict entry.
            std::filesystem::remove(slotPath(name, ".conflict"), ec);
            saveSlot(name);
        }
        SavedGameMetadata meta = slots_[name].meta;
        // Set on the returned copy only. ReadBinaryData and CommitUpdate refuse metadata without
        // it, so callers have to pass on what an open gave them.
        meta.isOpen = true;
        if (done) done(RequestStatus::Success, meta);
    });
}

// Answers with the slot's data as it is at the time of the call: the bytes are copied into the
// queue entry, so a commit made before the next pump does not alter them.
void LocalGameService::ReadBinaryData(const SavedGameMetadata& meta, ReadCallback done) {
    auto answer = [&](RequestStatus st, Bytes data, int frames) {
        post(frames, [done, st, data = std::move(data)] {
            if (done) done(st, data);
        });
    };
    if (!signedIn_) return answer(RequestStatus::AuthenticationError, {}, 1);
    auto it = slots_.find(meta.filename);
    if (!meta.isOpen || it == slots_.end()) return answer(RequestStatus::BadInputError, {}, 1);
    if (it->second.unreadable && !readSlotData(it->first, it->second))
        return answer(RequestStatus::InternalError, {}, 1);
    switch (takeFault(Op::Read)) {
        case Fault::Fail:
            return answer(RequestStatus::InternalError, {}, 1);
        case Fault::TimeOut:
            return answer(RequestStatus::TimeoutError, {}, options.timeoutFrames);
        case Fault::None:
            break;
    }
    answer(RequestStatus::Success, it->second.data, 1);
}

void LocalGameService::CommitUpdate(const SavedGameMetadata& meta,
                                    const SavedGameMetadataUpdate& update, const Bytes& data,
                                    CommitCallback done) {
    auto fail = [&](RequestStatus st, int frames) {
        post(frames, [done, st] {
            if (done) done(st, SavedGameMetadata{});
        });
    };
    if (!signedIn_) return fail(RequestStatus::AuthenticationError, 1);
    auto it = slots_.find(meta.filename);
    // The size limit is the same one used when reading back; a larger slot would be stored but
    // could not be loaded at the next launch.
    if (!meta.isOpen || it == slots_.end() || data.size() > kMaxSlotBytes)
        return fail(RequestStatus::BadInputError, 1);
    // A stored copy that cannot be read is never replaced.
    if (it->second.unreadable && !readSlotData(it->first, it->second))
        return fail(RequestStatus::InternalError, 1);
    switch (takeFault(Op::Commit)) {
        case Fault::Fail:
            return fail(RequestStatus::InternalError, 1);
        case Fault::TimeOut:
            return fail(RequestStatus::TimeoutError, options.timeoutFrames);
        case Fault::None:
            break;
    }
    Slot& s = it->second;
    s.data = data;
    // Description and played time are optional and keep their old values when not given; the data,
    // the time stamp and the version change with every accepted commit.
    if (update.description) s.meta.description = *update.description;
    if (update.playedTimeSeconds) s.meta.totalTimePlayedSeconds = *update.playedTimeSeconds;
    s.meta.lastModifiedMs = wallClockMs();
    // Numbers come from one counter for all slots, so versions of one slot rise but need not be
    // consecutive.
    s.meta.version = nextVersion_++;
    const bool stored = saveSlot(meta.filename);
    // Copied before posting, so the callback gets the metadata of this commit even if another one
    // follows in the same frame.
    SavedGameMetadata out = s.meta;
    post(1, [done, out, stored] {
        if (done) done(stored ? RequestStatus::Success : RequestStatus::InternalError, out);
    });
}

// Sets up a conflict as if another device had saved the slot; the next open meets it. It is stored
// on disk too and so survives a restart. A second call before that open replaces the first
// conflicting version.
void LocalGameService::addConflictingVersion(const std::string& name, const Bytes& data,
                                             const std::string& description) {
    auto [it, created] = slots_.try_emplace(name);
    Slot& s = it->second;
    if (created) {
        s.meta.filename = name;
        s.meta.version = nextVersion_++;
    }
    SavedGameMetadata m = s.meta;
    // A number of its own is required: with equal versions the resolver could not tell which side
    // was chosen.
    m.version = nextVersion_++;
    m.description = description;
    m.lastModifiedMs = wallClockMs();
    s.conflictMeta = m;
    s.conflictData = data;
    saveSlot(name);
}

// ---- the client's screens ----

std::string LocalGameService::openScreen() const {
    if (!overlay_) return {};
    // Gives the screen's title, because the root object is created with the title as its name. A
    // closed screen leaves the reference empty and yields an empty text.
    if (auto* go = overlay_->root.get()) return go->name();
    return {};
}

// Prefers the title from the definitions, then the name, then the bare id. The last two lose their
// prefix and underscores: "achievement_first_win" reads "first win".
std::string LocalGameService::displayName(const std::string& id) const {
    if (auto t = titles_.find(id); t != titles_.end()) return t->second;
    auto it = names_.find(id);
    std::string n = it == names_.end() ? id : it->second;
    for (std::string_view prefix : {"achievement_", "leaderboard_"})
        if (n.rfind(prefix, 0) == 0) n = n.substr(prefix.size());
    std::replace(n.begin(), n.end(), '_', ' ');
    return n;
}

void LocalGameService::showOverlay(const std::string& title,
                                   const std::vector<std::string>& lines) {
    if (!overlay_) overlay_ = std::make_shared<OverlayRef>();
    // One screen at a time: the earlier one is removed before its successor is built.
    if (auto* old = overlay_->root.get()) scene_.Destroy(old);

    GameObject* root = scene_.CreateGameObject(title);
    auto* panel = root->AddComponent<Image>();
    panel->size = {900, 600};
    panel->color = Color{0.08f, 0.08f, 0.1f, 0.92f};
    Transform* r = &root->transform();
    UiBuilder ui(scene_);
    auto label = [&](const std::string& name, const std::string& text, Vec2 at, float width,
                     int size) {
        return ui.label(r, name, text, at, size, Color::white(), {width, float(size) + 8});
    };
    label("Title", title, {0, 260}, 860, 40);
    // Every line between the title and the Back button: two columns when one does not fit.
    constexpr float kTop = 200, kBottom = -225, kWidth = 860;
    // The area is 425 high, so 15 lines still get the full step of 28 (425 / 15 is about 28.3),
    // while a sixteenth would have to squeeze.
    constexpr std::size_t kOneColumn = 15;
    const std::size_t columns = lines.size() > kOneColumn ? 2 : 1;
    // Rounds up, so an odd count puts the extra line in the first column. At least one row keeps
    // the division below defined for an empty list.
    const std::size_t rows = std::max<std::size_t>(1, (lines.size() + columns - 1) / columns);
    // 20 lines make 10 rows at the full step of 28 with font 22. 40 lines make 20 rows, a step of
    // 21.25 and a font of 21 - 6 = 15.
    const float step = std::min(28.0f, (kTop - kBottom) / float(rows));
    const int font = std::clamp(int(step) - 6, 14, 22);
    const float colWidth = kWidth / float(columns);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t c = i / rows, row = i % rows;
        // The x is the middle of the column: 0 with one column, -215 and 215 with two. Lines fill
        // the first column from top to bottom before the second begins.
        const Vec2 at(-kWidth * 0.5f + colWidth * (float(c) + 0.5f), kTop - step * float(row));
        label("Line " + std::to_string(i), lines[i], at, colWidth - 12, font)->alignment =
            Text::Align::Left;
    }

    Ref<GameObject> self(root);
    ui.button(r, "Close", "Back", {0, -260},
              [this, self] {
                  // The reference is checked because the screen may already have been replaced by
                  // another one when the button's action runs.
                  if (auto* go = self.get()) scene_.Destroy(go);
              },
              {200, 50});
    overlay_->root = self;
}

void LocalGameService::showOverlayPages(const std::string& title, const std::string& summary,
                                        const std::vector<OverlayEntry>& entries) {
    if (!overlay_) overlay_ = std::make_shared<OverlayRef>();
    if (auto* old = overlay_->root.get()) scene_.Destroy(old);

    GameObject* root = scene_.CreateGameObject(title);
    auto* panel = root->AddComponent<Image>();
    panel->size = {1000, 640};
    panel->color = Color{0.08f, 0.08f, 0.1f, 0.98f};
    UiStyle style;
    style.captionSize = 26;
    UiBuilder ui(scene_, style);
    auto label = [&](Transform* parent, const std::string& name, const std::string& text, Vec2 at,
                     float width, int size, Color color, Text::Align align) {
        return ui.label(parent, name, text, at, size, color, {width, float(size) + 8}, align);
    };
    auto button = [&](const std::string& name, const std::string& caption, float x, float width) {
        return ui.button(&root->transform(), name, caption, {x, -280}, {}, {width, 50});
    };
    Transform* r = &root->transform();
    label(r, "Title", title, {0, 285}, 900, 40, Color{1.0f, 0.86f, 0.3f, 1}, Text::Align::Center);
    label(r, "Summary", summary, {0, 240}, 900, 22, Color::white(), Text::Align::Center);
    // The close button first: Escape presses the overlay's first button.
    Ref<GameObject> self(root);
    button("Close", "Back", 0, 200)->AddListener([this, self] {
        if (auto* go = self.get()) scene_.Destroy(go);
    });

    // Two columns of six entries a page: a name with its state, how to earn it beneath.
    constexpr int kRows = 6, kColumns = 2, kPerPage = kRows * kColumns;
    constexpr float kTop = 190, kStep = 76, kColWidth = 470;
    // Rounds up and gives an empty list one blank page. 13 entries give (13 + 11) / 12 = 2 pages,
    // the second with one entry.
    const int pages = std::max(1, (int(entries.size()) + kPerPage - 1) / kPerPage);
    // Held through a shared pointer because the pager's callbacks outlive this function.
    auto shown = std::make_shared<std::vector<Ref<GameObject>>>();
    for (int pg = 0; pg < pages; ++pg) {
        GameObject* page = scene_.CreateGameObject("Page " + std::to_string(pg + 1), r);
        shown->push_back(Ref<GameObject>(page));
        for (int k = 0; k < kPerPage; ++k) {
            const std::size_t i = std::size_t(pg * kPerPage + k);
            if (i >= entries.size()) break;
            const OverlayEntry& e = entries[i];
            // k runs down the left column first. Entry 7 of a page has 7 / 6 = 1 and 7 % 6 = 1,
            // which puts it in the right column, second row, at x 235 and y 114.
            const float x = -kColWidth * 0.5f + kColWidth * float(k / kRows);
            const float y = kTop - kStep * float(k % kRows);
            Transform* p = &page->transform();
            const std::string n = "Entry " + std::to_string(i);
            // The name and the line under it start together; the state ends the row.
            label(p, n, e.name, {x - 65, y}, kColWidth - 150, 22, Color::white(),
                  Text::Align::Left);
            label(p, n + " State", e.state, {x + kColWidth * 0.5f - 75, y}, 120, 20,
                  e.done ? Color{0.4f, 1.0f, 0.55f, 1} : Color{0.75f, 0.75f, 0.78f, 1},
                  Text::Align::Right);
            label(p, n + " Detail", e.detail, {x, y - 28}, kColWidth - 20, 17,
                  Color{0.7f, 0.72f, 0.78f, 1}, Text::Align::Left);
        }
        // All pages are built now and only the first is shown; turning a page just switches which
        // one is active.
        page->SetActive(pg == 0);
    }
    if (pages > 1) {
        // The pager right of Back, so Back comes first to the keys.
        Text* at = label(r, "Page", "1 / " + std::to_string(pages), {360, -280}, 80, 22,
                         Color{0.75f, 0.75f, 0.78f, 1}, Text::Align::Center);
        // Shared, since each button holds its own copy of turn and both must move the same page
        // number.
        auto current = std::make_shared<int>(0);
        Ref<Text> atRef(at);
        auto turn = [shown, current, atRef, pages](int by) {
            // Clamped and not wrapped: "<" on the first page and ">" on the last do nothing.
            const int next = std::clamp(*current + by, 0, pages - 1);
            if (next == *current) return;
            if (auto* g = (*shown)[std::size_t(*current)].get()) g->SetActive(false);
            *current = next;
            if (auto* g = (*shown)[std::size_t(next)].get()) g->SetActive(true);
            if (auto* t = atRef.get())
                t->text = std::to_string(next + 1) + " / " + std::to_string(pages);
        };
        button("Previous", "<", 270, 80)->AddListener([turn] { turn(-1); });
        button("Next", ">", 450, 80)->AddListener([turn] { turn(+1); });
    }
    overlay_->root = self;
}

void LocalGameService::ShowLeaderboardUI() {
    std::vector<std::string> lines;
    if (!signedIn_) {
        lines.push_back("Sign in to see the leaderboards.");
    } else {
        for (auto& [id, largerBetter] : boardDefs_) {
            // Boards without a score are listed as well, so the screen shows all defined boards.
            auto best = bestScore(id);
            lines.push_back(
                displayName(id) + ": " +
                (best ? playerName_ + "  " + std::to_string(*best) : std::string("no score yet")));
        }
    }
    showOverlay("Leaderboards", lines);
}

void LocalGameService::ShowAchievementsUI() {
    if (!signedIn_) {
        showOverlay("Achievements", {"Sign in to see your achievements."});
        return;
    }
    std::vector<OverlayEntry> entries;
    int unlockedCount = 0;
    for (auto& [id, def] : defs_) {
        AchievementState s = achievement(id);
        unlockedCount += s.unlocked;
        OverlayEntry e;
        e.name = displayName(id);
        e.detail = def.description;
        e.done = s.unlocked;
        // Unlocked wins over the step count; below that an incremental achievement shows its
        // progress, such as "3 / 10", and a one-shot one shows "locked".
        e.state = s.unlocked ? "unlocked"
                  : def.incremental
                      ? std::to_string(s.currentSteps) + " / " + std::to_string(def.totalSteps)
                      : "locked";
        entries.push_back(std::move(e));
    }
    showOverlayPages(
        "Achievements",
        std::to_string(unlockedCount) + " of " + std::to_string(defs_.size()) + " unlocked",
        entries);
}

// ---- engine side ----

LocalGameService* installLocalGameService(Scene& scene, LocalGameService::Options options) {
    auto& sys = systemOf(scene);
    Platform& p = scene.platform();
    auto asset = p.resources.Load("services.json");
    auto svc = std::make_shared<LocalGameService>(
        scene, p.dataDir / "gameservice", asset ? std::string_view(asset->text) : "{}", options);
    // The raw pointer is taken before the shared pointer is moved away on the next line.
    sys.local = svc.get();
    sys.client = std::move(svc);
    // A newly installed service has to be activated again, even if an earlier one was active.
    sys.active = false;
    return sys.local;
}

LocalGameService* installLocalGameService(Scene& scene) {
    return installLocalGameService(scene, LocalGameService::Options{});
}

void GameServices::InitializeInstance(Scene& scene, const ClientConfiguration& config) {
    auto& sys = systemOf(scene);
    // A service installed beforehand, for instance with fault options, is kept; the default one is
    // made only when there is none.
    if (!sys.client) installLocalGameService(scene);
    sys.client->Initialize(config);
}

void GameServices::DebugLogEnabled(Scene& scene, bool on) {
    auto& sys = systemOf(scene);
    if (sys.client) sys.client->SetDebugLog(on);
}

std::shared_ptr<GameServiceClient> GameServices::Activate(Scene& scene) {
    auto& sys = systemOf(scene);
    // A client exists only after an installation or InitializeInstance, so activating before that
    // gives null and leaves the system inactive.
    if (!sys.client) return nullptr;
    sys.active = true;
    return sys.client;
}

GameServiceClient* GameServices::active(const Scene& scene) {
    auto* sys = scene.system<GameServiceSystem>();
    return sys && sys->active ? sys->client.get() : nullptr;
}

// Does not depend on activation, unlike active(), so the local service can be reached and set up
// before the game turns it on.
LocalGameService* GameServices::local(const Scene& scene) {
    auto* sys = scene.system<GameServiceSystem>();
    return sys ? sys->local : nullptr;
}

}  // namespace tv::gs
