#pragma once
// The game-services client: sign-in, achievements, leaderboards, saved games and the client's
// own screens. Every completion callback is delivered later, on the main thread, from the
// frame loop. The built-in backend is a local service that keeps its state in a folder of the
// data directory and can be told to refuse sign-in, fail, time out or present a conflict.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tv {

class Scene;

namespace gs {

using Bytes = std::vector<std::uint8_t>;

// Outcome of a request; callers test for Success and pass the rest on.
enum class RequestStatus {
    Success,
    TimeoutError,
    InternalError,
    AuthenticationError,
    BadInputError
};
const char* statusName(RequestStatus s);

// Where the client may read a slot from.
enum class DataSource { ReadCacheOrNetwork = 0, ReadNetworkOnly = 1 };

struct ClientConfiguration {
    bool savedGamesEnabled = false;
    class Builder;
};
class ClientConfiguration::Builder {
  public:
    Builder& EnableSavedGames() {
        c_.savedGamesEnabled = true;
        return *this;
    }
    ClientConfiguration Build() const { return c_; }

  private:
    ClientConfiguration c_;
};

// One version of a saved-game slot, as the client describes it.
struct SavedGameMetadata {
    std::string filename;
    std::string description;
    std::int64_t lastModifiedMs = 0;  // wall clock, ms since the epoch
    double totalTimePlayedSeconds = 0;
    std::string coverImage;  // name of the cover picture; the game never sets it
    bool isOpen = false;
    std::uint64_t version = 0;  // which stored version this names
    bool valid() const { return !filename.empty(); }
};

// The metadata fields a commit changes; unset fields stay as they are.
struct SavedGameMetadataUpdate {
    std::optional<std::string> description;
    std::optional<double> playedTimeSeconds;
    class Builder;
};
class SavedGameMetadataUpdate::Builder {
  public:
    Builder& WithUpdatedDescription(std::string d) {
        u_.description = std::move(d);
        return *this;
    }
    Builder& WithUpdatedPlayedTime(double s) {
        u_.playedTimeSeconds = s;
        return *this;
    }
    SavedGameMetadataUpdate Build() const { return u_; }

  private:
    SavedGameMetadataUpdate u_;
};

// Handed to the conflict callback while a slot is being opened.
class ConflictResolver {
  public:
    virtual ~ConflictResolver() = default;
    // The chosen version becomes the slot's content and the open goes on.
    virtual void ChooseMetadata(const SavedGameMetadata& chosen) = 0;
};

using OpenCallback = std::function<void(RequestStatus, const SavedGameMetadata&)>;
using CommitCallback = OpenCallback;
using ReadCallback = std::function<void(RequestStatus, const Bytes&)>;
using ConflictCallback = std::function<void(
    ConflictResolver& resolver, const SavedGameMetadata& original, const Bytes& originalData,
    const SavedGameMetadata& unmerged, const Bytes& unmergedData)>;
using DoneCallback = std::function<void(bool ok)>;

class GameServiceClient {
  public:
    virtual ~GameServiceClient() = default;

    virtual void Initialize(const ClientConfiguration& config) = 0;
    virtual void SetDebugLog(bool on) = 0;

    // Starts a sign-in; the callback (and the signed-in state) follow in a later frame.
    virtual void Authenticate(std::function<void(bool success)> callback) = 0;
    virtual bool IsAuthenticated() const = 0;
    virtual std::string PlayerName() const = 0;

    // Achievements and leaderboards; fire and forget unless a callback is given.
    virtual void ReportProgress(const std::string& achievementId, double percent,
                                DoneCallback done = {}) = 0;
    virtual void IncrementAchievement(const std::string& achievementId, std::int32_t steps,
                                      DoneCallback done = {}) = 0;
    virtual void ReportScore(std::int64_t score, const std::string& leaderboardId,
                             DoneCallback done = {}) = 0;

    // The client's own screens, shown over the game until closed.
    virtual void ShowLeaderboardUI() = 0;
    virtual void ShowAchievementsUI() = 0;

    // Saved games. The slot is created when it does not exist; a conflict goes to onConflict
    // before the open completes.
    virtual void OpenWithManualConflictResolution(const std::string& name, DataSource source,
                                                  bool prefetchDataOnConflict,
                                                  ConflictCallback onConflict,
                                                  OpenCallback done) = 0;
    virtual void ReadBinaryData(const SavedGameMetadata& meta, ReadCallback done) = 0;
    virtual void CommitUpdate(const SavedGameMetadata& meta, const SavedGameMetadataUpdate& update,
                              const Bytes& data, CommitCallback done) = 0;

    // Delivers the completions that are due; the frame loop calls it once per frame.
    virtual void pump() = 0;
};

// The local backend.
class LocalGameService : public GameServiceClient {
  public:
    enum class Fault { None, Fail, TimeOut };
    enum class Op { SignIn, Open, Read, Commit, Report };

    struct Options {
        bool refuseSignIn = false;
        bool signedInAtStart = false;  // a player remembered from an earlier launch
        int signInFrames = 1;          // frames until a sign-in completes (at least 1)
        int timeoutFrames = 30;        // frames until a timed-out request reports it
        Fault open = Fault::None, read = Fault::None, commit = Fault::None;
        bool conflictOnOpen = false;  // every open finds a second version of the slot
        // "refuse-signin,signed-in,fail-open,timeout-read,fail-commit,conflict"; empty is fine.
        static std::optional<Options> parse(std::string_view text, std::string* err = nullptr);
    };

    struct AchievementDef {
        bool incremental = false;
        int totalSteps = 0;
        std::string title;        // shown on the achievements screen ("Hatchback R")
        std::string description;  // how to earn it ("Reach 150 vehicles in one run")
    };
    struct AchievementState {
        int currentSteps = 0;
        bool unlocked = false;
    };
    // What reached the service, in order; tests and the overlays read it.
    struct Call {
        enum class Kind { Progress, Increment, Score } kind;
        std::string id;
        double progress = 0;
        std::int32_t steps = 0;
        std::int64_t score = 0;
    };
    struct Slot {
        Bytes data;
        SavedGameMetadata meta;
        std::optional<Bytes> conflictData;  // a second version waiting to be resolved
        std::optional<SavedGameMetadata> conflictMeta;
        bool unreadable = false;  // the slot file exists but could not be read: kept as is
    };

    // State lives in `folder`; definitions come from the services data file's text.
    LocalGameService(Scene& scene, std::filesystem::path folder, std::string_view definitionsJson,
                     Options options);
    LocalGameService(Scene& scene, std::filesystem::path folder, std::string_view definitionsJson)
        : LocalGameService(scene, std::move(folder), definitionsJson, Options{}) {}
    ~LocalGameService() override;

    Options options;

    void Initialize(const ClientConfiguration& config) override;
    void SetDebugLog(bool on) override { debugLog_ = on; }
    void Authenticate(std::function<void(bool)> callback) override;
    bool IsAuthenticated() const override { return signedIn_; }
    std::string PlayerName() const override { return signedIn_ ? playerName_ : std::string(); }
    void ReportProgress(const std::string& id, double percent, DoneCallback done = {}) override;
    void IncrementAchievement(const std::string& id, std::int32_t steps,
                              DoneCallback done = {}) override;
    void ReportScore(std::int64_t score, const std::string& id, DoneCallback done = {}) override;
    void ShowLeaderboardUI() override;
    void ShowAchievementsUI() override;
    void OpenWithManualConflictResolution(const std::string& name, DataSource source,
                                          bool prefetchDataOnConflict, ConflictCallback onConflict,
                                          OpenCallback done) override;
    void ReadBinaryData(const SavedGameMetadata& meta, ReadCallback done) override;
    void CommitUpdate(const SavedGameMetadata& meta, const SavedGameMetadataUpdate& update,
                      const Bytes& data, CommitCallback done) override;
    void pump() override;

    // Test and tool controls.
    void failNext(Op op, Fault fault, int count = 1);
    void signOut();
    // Puts a second version into a slot, as another device would; the next open presents it.
    void addConflictingVersion(const std::string& name, const Bytes& data,
                               const std::string& description);

    const std::filesystem::path& folder() const { return folder_; }
    bool initialized() const { return initialized_; }
    bool savedGamesEnabled() const { return config_.savedGamesEnabled; }
    int authenticateCalls() const { return authCalls_; }
    const std::vector<Call>& calls() const { return calls_; }
    std::optional<AchievementDef> definition(const std::string& id) const;
    AchievementState achievement(const std::string& id) const;
    std::optional<std::int64_t> bestScore(const std::string& leaderboardId) const;
    const Slot* slot(const std::string& name) const;
    int pendingCallbacks() const { return static_cast<int>(queue_.size()); }
    // Name of the overlay object the last screen request opened (empty when none is open).
    std::string openScreen() const;

  private:
    struct Pending {
        std::int64_t dueFrame;
        std::function<void()> run;
    };
    void post(int frames, std::function<void()> run);
    Fault takeFault(Op op);
    void loadState();
    // Stored state merged into memory: the better of both; entries of definitions that
    // could not be read are kept aside and written back unchanged.
    void mergeAchievements(const nlohmann::json& doc);
    void mergeLeaderboards(const nlohmann::json& doc);
    // False while `file` (in the folder) exists but cannot be read; once it reads again its
    // content is merged in first.
    bool mayWrite(const std::string& file);
    bool readSlotData(const std::string& name, Slot& s);
    void saveAchievements();
    void saveLeaderboards();
    bool saveSlot(const std::string& name);
    std::string displayName(const std::string& id) const;
    std::filesystem::path slotPath(const std::string& name, std::string_view ext) const;
    void showOverlay(const std::string& title, const std::vector<std::string>& lines);
    // A titled list in pages: each entry a name, a line under it and a state at its right.
    struct OverlayEntry {
        std::string name, detail, state;
        bool done = false;
    };
    void showOverlayPages(const std::string& title, const std::string& summary,
                          const std::vector<OverlayEntry>& entries);

    Scene& scene_;
    std::filesystem::path folder_;
    ClientConfiguration config_;
    bool initialized_ = false;
    bool debugLog_ = false;
    bool signedIn_ = false;
    bool signInPending_ = false;
    std::string playerName_ = "Player";
    int authCalls_ = 0;
    std::int64_t frame_ = 0;
    std::vector<Pending> queue_;
    std::map<Op, std::vector<Fault>> nextFaults_;
    std::map<std::string, AchievementDef> defs_;
    std::map<std::string, bool> boardDefs_;  // id -> larger is better
    std::map<std::string, std::string> names_;
    std::map<std::string, std::string> titles_;  // id -> title, achievements and leaderboards
    std::map<std::string, AchievementState> achievements_;
    std::map<std::string, std::int64_t> boards_;
    std::map<std::string, Slot> slots_;
    std::vector<Call> calls_;
    std::map<std::string, nlohmann::json> unknownAchievements_, unknownBoards_;
    std::set<std::string> unreadable_;
    std::uint64_t nextVersion_ = 1;
    struct OverlayRef;
    std::shared_ptr<OverlayRef> overlay_;
};

// Installs a local service for the scene (state in <dataDir>/gameservice, definitions from
// the data folder's services.json), replacing none already there. Returns it.
LocalGameService* installLocalGameService(Scene& scene, LocalGameService::Options options);
LocalGameService* installLocalGameService(Scene& scene);

// The engine side of the client, as the game reaches it.
struct GameServices {
    // Sets up the scene's client once (a local service when none is installed).
    static void InitializeInstance(Scene& scene, const ClientConfiguration& config);
    static void DebugLogEnabled(Scene& scene, bool on);
    // Makes the scene's client the active social platform and returns it.
    static std::shared_ptr<GameServiceClient> Activate(Scene& scene);
    // The active client of the scene; null before Activate.
    static GameServiceClient* active(const Scene& scene);
    // The installed local service, if the scene has one.
    static LocalGameService* local(const Scene& scene);
};

}  // namespace gs
}  // namespace tv
