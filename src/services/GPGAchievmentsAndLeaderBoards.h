#pragma once
// The one reporter to the game service: achievement and leaderboard numbers become service
// ids; reports are fire and forget and dropped while the player is signed out.
#include <string>
#include <vector>

#include "platform/scene.h"

namespace tv {

namespace gs {
class GameServiceClient;
}

class GPGAchievmentsAndLeaderBoards : public ComponentT<GPGAchievmentsAndLeaderBoards> {
  public:
    Ref<Component> gameMonitor;  // the shell, a ProgressKeeper (services/progress.h)

    void Awake() override;

    void unlockOneTimeAchievments(int idNum);       // 0..23
    void updateIncrementalAchivements(int idNum);   // 0..6
    void updateLeaderBoards(int idNum, int score);  // 0 best score, 1 largest vehicle count
    void openLeaderBoards();
    void openAchievmentsPanel();

    // The scene's service ids behind each number.
    static const std::string* oneTimeId(Scene& scene, int idNum);
    static std::vector<const std::string*> incrementalIds(Scene& scene, int idNum);
    static const std::string* leaderboardId(Scene& scene, int idNum);

    void OnCloned(const CloneMap& m) override;

  private:
    gs::GameServiceClient* signedInClient() const;
    void openScreen(bool leaderboards);
};

}  // namespace tv
