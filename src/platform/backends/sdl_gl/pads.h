#pragma once
// Game pads through SDL's game-controller layer: mappings (SDL's own database, then the
// mapping files the game is given, then the player's SDL_GAMECONTROLLERCONFIG, which wins),
// pads plugged in and pulled out while the game runs, and their merged, dead-zoned state for
// tv::Input. Needs SDL's game-controller subsystem; a window is not.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input.h"

union SDL_Event;
struct _SDL_GameController;
struct _SDL_Joystick;

namespace tv::gl {

// Mapping lines ("GUID,name,a:b0,...") added to SDL one by one, so a bad line is named in the
// log and the rest still count. Comments, blank lines and other platforms' lines are skipped.
// `from` names the source in the log. Returns the number of mappings SDL took.
int addPadMappings(std::string_view text, std::string_view from);
// A mappings file (gamecontrollerdb.txt); a missing file adds nothing and says nothing.
int addPadMappingsFromFile(const std::filesystem::path& file);

// SDL's game-controller subsystem for as long as it lives (the window starts its own).
class PadSubsystem {
  public:
    PadSubsystem();
    ~PadSubsystem();
    PadSubsystem(const PadSubsystem&) = delete;
    PadSubsystem& operator=(const PadSubsystem&) = delete;
    bool ok() const { return ok_; }

  private:
    bool ok_ = false;
};

class Pads {
  public:
    Pads() = default;
    ~Pads();
    Pads(const Pads&) = delete;
    Pads& operator=(const Pads&) = delete;

    // The files in order, then $SDL_GAMECONTROLLERCONFIG again (SDL read it at start-up, but
    // a file added after it would override the player's own mapping). Opens the joysticks
    // that the mappings have made pads.
    void loadMappings(const std::vector<std::filesystem::path>& files);
    // Opens and closes pads on SDL's device events; true when the event was one of them.
    bool handle(const SDL_Event& e);
    // Without a window: takes SDL's pending events, handling the pads' and dropping the rest.
    void pump();
    // Every open pad merged into `in` (the strongest axis, any button), after this frame's
    // events. Clears the pad state first, so a pad pulled out leaves nothing held.
    void read(Input& in) const;
    int count() const { return static_cast<int>(open_.size()); }
    std::vector<std::string> names() const;

  private:
    void open(int deviceIndex);                 // once per pad
    std::map<int, _SDL_GameController*> open_;  // by SDL joystick instance id
};

// A dev-only pad that is not there: an SDL virtual joystick with the standard layout, driven
// by text commands, one a line, so a whole game can be played from a pad where no pad (and no
// uinput) exists. Commands: "plug", "plug ps" (labelled as a PlayStation pad), "plug raw" (a
// joystick SDL knows no mapping for, with the same numbering of buttons and axes), "unplug", "press
// BUTTON", "release BUTTON", "axis AXIS VALUE" (sticks -1..1, triggers 0..1). BUTTON: a b x y back
// start lb rb up down left right; AXIS: leftx lefty rightx righty lt rt.
class VirtualPad {
  public:
    VirtualPad() = default;
    ~VirtualPad();
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    // False (and why in the log) for a command it does not know.
    bool command(std::string_view line);
    bool plugged() const { return index_ >= 0; }
    // The plugged joystick's GUID as a mapping line starts with (no name checksum).
    std::string mappingGuid() const;

  private:
    int index_ = -1;  // SDL device index while plugged
    std::string name_;
    _SDL_Joystick* joy_ = nullptr;
};

// Reads VirtualPad commands from a file or FIFO without blocking (the frame loop calls poll
// each frame); partial lines wait for their end.
class VirtualPadFeed {
  public:
    explicit VirtualPadFeed(std::filesystem::path path);
    ~VirtualPadFeed();
    VirtualPadFeed(const VirtualPadFeed&) = delete;
    VirtualPadFeed& operator=(const VirtualPadFeed&) = delete;
    bool ok() const { return fd_ >= 0; }
    void poll();

  private:
    std::filesystem::path path_;
    int fd_ = -1;
    std::string pending_;
    VirtualPad pad_;
};

}  // namespace tv::gl
