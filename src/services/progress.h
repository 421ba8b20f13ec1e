#pragma once
// What the game services need of the shell, which implements it: the player's progress as
// the saves carry it (read, set by the cloud merge, saved, reloaded from the local file), and
// the few pieces of the shell the service screens use. The services hold the shell as a
// component handle and reach it through `progressOf`, so they include nothing of the shell.
#include "platform/scene.h"
#include "services/garbage_codec.h"

namespace tv {

class GPGAuthentificationAndCloudSaving;
class androidToast;

class ProgressKeeper {
  public:
    // The four progress values as a record.
    virtual garbage progressRecord() const = 0;
    // Sets the four values (the pool only when the record carries one).
    virtual void setProgress(const garbage& record) = 0;
    // Reads the local save file into the progress; applies loaded progress to the menus.
    virtual void loadGarbage() = 0;
    virtual void toDoAfterLoadingData() = 0;
    virtual void saveGarbage() = 0;
    // The local save has been read into the progress.
    virtual bool localProgressLoaded() const = 0;
    // The button click sound; the achievement check; the sign-in and toast components.
    virtual void click() = 0;
    virtual void checkAchievments() = 0;
    virtual GPGAuthentificationAndCloudSaving* signInService() const = 0;
    virtual androidToast* toaster() const = 0;

  protected:
    ~ProgressKeeper() = default;
};

// The keeper behind a handle (null when the component is gone or keeps no progress).
inline ProgressKeeper* progressOf(const Ref<Component>& shell) {
    return dynamic_cast<ProgressKeeper*>(shell.get());
}

}  // namespace tv
