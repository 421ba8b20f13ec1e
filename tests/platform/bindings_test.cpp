// The driving bindings: rebinding a slot, and keeping the table with the settings.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/input.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "test_support.h"

using namespace tv;
using A = DriveAction;
using S = BindSlot;
using O = RebindResult::Outcome;

namespace {
// Turns a slot into text so the tests can compare it directly. bindingAt gives null for an empty
// slot, which becomes "-", so a missing binding shows up as a failed comparison instead of a null
// dereference.
std::string at(const std::vector<Binding>& t, A a, S s) {
    const Binding* b = bindingAt(t, a, s);
    return b ? b->inputName() : "-";
}
}  // namespace

// Pins the default inputs that the cases of the next tests start from: their swaps only make sense
// while throttle holds Up, W and RT, steer left has A second, and reverse has LT.
TEST(Bindings, SlotsOfTheDefaultTable) {
    const auto t = defaultBindings();
    EXPECT_EQ(at(t, A::Throttle, S::Key1), "Up");
    EXPECT_EQ(at(t, A::Throttle, S::Key2), "W");
    EXPECT_EQ(at(t, A::Throttle, S::Pad), "RT");
    EXPECT_EQ(at(t, A::SteerLeft, S::Key2), "A");
    EXPECT_EQ(at(t, A::SteerLeft, S::Pad), "left stick left");
    EXPECT_EQ(at(t, A::Reverse, S::Pad), "LT");
}

// Runs each row against its own default table and checks both what rebind reports and what it did
// to the table. The four outcomes differ in effect: Bound replaces the slot's input, Swapped also
// hands the old input to the slot that loses its own, Unchanged and Refused leave the table alone.
TEST(Bindings, RebindBindsSwapsOrRefusesAndSaysWhich) {
    struct Case {
        A action;
        S slot;
        Binding input;
        O outcome;
        std::string message;
        // After it: the slot, and the other slot the input came from (if any).
        std::string slotNow;
        // For a swap this is the slot that gave up the input. In the other rows it is a bystander,
        // there to show that nothing else moved.
        A otherAction;
        S otherSlot;
        std::string otherNow;
    };
    // The second row traced: throttle's second key is W and steer left's second key is A. Asking
    // for A on throttle puts A there and moves W to steer left, so neither action loses a key. The
    // third row does the same between two slots of one action.
    const Case cases[] = {
        {A::Throttle, S::Key2, Binding::ofKey(A::Throttle, Key::F), O::Bound, "F is now throttle",
         "F", A::Throttle, S::Key1, "Up"},
        {A::Throttle, S::Key2, Binding::ofKey(A::Throttle, Key::A), O::Swapped,
         "A was steer left's: swapped, steer left is now W", "A", A::SteerLeft, S::Key2, "W"},
        {A::Throttle, S::Key1, Binding::ofKey(A::Throttle, Key::W), O::Swapped,
         "W and Up change places", "W", A::Throttle, S::Key2, "Up"},
        {A::Reverse, S::Pad, Binding::ofAxis(A::Reverse, PadAxis::TriggerRight), O::Swapped,
         "RT was throttle's: swapped, throttle is now LT", "RT", A::Throttle, S::Pad, "LT"},
        {A::Reverse, S::Pad, Binding::ofButton(A::Reverse, PadButton::West), O::Bound,
         "X is now reverse", "X", A::Throttle, S::Pad, "RT"},
        {A::Throttle, S::Key1, Binding::ofKey(A::Throttle, Key::Up), O::Unchanged,
         "Up is throttle already", "Up", A::Throttle, S::Key2, "W"},
        {A::Throttle, S::Key1, Binding::ofKey(A::Throttle, Key::Escape), O::Refused,
         "Escape is the menus' key", "Up", A::Throttle, S::Key2, "W"},
        {A::Throttle, S::Key1, Binding::ofKey(A::Throttle, Key::F11), O::Refused,
         "F11 is full screen", "Up", A::Throttle, S::Key2, "W"},
        {A::Throttle, S::Pad, Binding::ofButton(A::Throttle, PadButton::Start), O::Refused,
         "Start pauses the game", "RT", A::Reverse, S::Pad, "LT"},
        {A::Throttle, S::Pad, Binding::ofButton(A::Throttle, PadButton::East), O::Refused,
         "B is the menus' back button", "RT", A::Reverse, S::Pad, "LT"},
        {A::Throttle, S::Pad, Binding::ofKey(A::Throttle, Key::F), O::Refused,
         "F is a key: this place takes a pad button, stick or trigger", "RT", A::Reverse, S::Pad,
         "LT"},
        {A::Throttle, S::Key1, Binding::ofButton(A::Throttle, PadButton::West), O::Refused,
         "X is on the pad: this place takes a key", "Up", A::Reverse, S::Pad, "LT"},
    };
    for (const Case& c : cases) {
        // rebind edits the table in place, so every row needs a fresh one; otherwise a swap would
        // change what later rows start from.
        auto t = defaultBindings();
        const RebindResult r = rebind(t, c.action, c.slot, c.input);
        SCOPED_TRACE(c.message);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(at(t, c.action, c.slot), c.slotNow);
        EXPECT_EQ(at(t, c.otherAction, c.otherSlot), c.otherNow);
        // The slots asked for are filled already, so a rebind may replace or exchange entries but
        // never add or drop one.
        EXPECT_EQ(t.size(), defaultBindings().size());
        // No input is ever bound twice.
        for (std::size_t i = 0; i < t.size(); ++i)
            for (std::size_t j = i + 1; j < t.size(); ++j) EXPECT_FALSE(t[i].sameInput(t[j]));
    }
}

// The pad style changes only the words: the bindings are the same buttons and axes, and the style
// is passed to inputName and rebind for their labels.
TEST(Bindings, APlayStationPadsInputsGoByItsOwnLabels) {
    auto t = defaultBindings();
    const auto ps = PadStyle::PlayStation;
    EXPECT_EQ(bindingAt(t, A::Throttle, S::Pad)->inputName(ps), "R2");
    EXPECT_EQ(Binding::ofButton(A::Throttle, PadButton::South).inputName(ps), "Cross");
    // This one is refused, so throttle still holds the right trigger when the swap below expects
    // to hand it to reverse.
    EXPECT_EQ(rebind(t, A::Throttle, S::Pad, Binding::ofButton(A::Throttle, PadButton::Start), ps)
                  .message,
              "Options pauses the game");
    EXPECT_EQ(rebind(t, A::Throttle, S::Pad, Binding::ofAxis(A::Throttle, PadAxis::TriggerLeft), ps)
                  .message,
              "L2 was reverse's: swapped, reverse is now R2");
}

TEST(Bindings, AnEmptySlotTakesAFreeInputButNoOtherActionsLastKey) {
    std::vector<Binding> t = {Binding::ofKey(A::Throttle, Key::Up),
                              Binding::ofKey(A::Reverse, Key::Down)};
    EXPECT_EQ(rebind(t, A::Throttle, S::Key2, Binding::ofKey(A::Throttle, Key::Down)).outcome,
              O::Refused);
    EXPECT_EQ(at(t, A::Reverse, S::Key1), "Down");
    EXPECT_EQ(rebind(t, A::Throttle, S::Key2, Binding::ofKey(A::Throttle, Key::I)).outcome,
              O::Bound);
    EXPECT_EQ(at(t, A::Throttle, S::Key2), "I");
}

TEST(Bindings, SettingsTextKeepsEveryKindAndBadEntriesAreLoggedAndSkipped) {
    auto t = defaultBindings();
    // These three changes put a key, a pad button and the minus half of a stick axis in the table,
    // so the round trip covers each kind of input and the sign. Comparing vectors also requires
    // the entries to come back in the same order.
    rebind(t, A::Throttle, S::Key1, Binding::ofKey(A::Throttle, Key::PageUp));
    rebind(t, A::Reverse, S::Pad, Binding::ofButton(A::Reverse, PadButton::DpadDown));
    rebind(t, A::SteerLeft, S::Pad, Binding::ofAxis(A::SteerLeft, PadAxis::RightY, -1));
    EXPECT_EQ(bindingsFromText(bindingsText(t)), t);
    EXPECT_EQ(bindingsFromText(bindingsText(defaultBindings())), defaultBindings());

    // Must exist before the text is read, since the messages are checked through it.
    LogCapture log;
    const auto read = bindingsFromText(
        "throttle=key I; fly=key Up; throttle=key Nope; reverse=key I; reverse=axis "
        "TriggerLeft-;steer left=button Zed;;steer right=key L;junk");
    for (const char* bad :
         {"'fly=key Up' skipped: unknown action", "'throttle=key Nope' skipped: unknown key",
          "'reverse=key I' skipped: bound already",
          "'reverse=axis TriggerLeft-' skipped: a trigger has no minus half",
          "'steer left=button Zed' skipped: unknown pad button", "'junk' skipped: unknown action"})
        EXPECT_TRUE(log.contains(bad)) << bad;
    // What was read stays; each action left without a key or a pad input gets its defaults.
    EXPECT_EQ(at(read, A::Throttle, S::Key1), "I");
    // Defaults are filled in per action and per kind, not per slot. Throttle got one key from the
    // text, so its second key stays empty, while its pad input, which the text never named, comes
    // back as RT.
    EXPECT_EQ(at(read, A::Throttle, S::Key2), "-");
    EXPECT_EQ(at(read, A::Throttle, S::Pad), "RT");
    // Both of reverse's entries were skipped, so it has no key left and gets both default keys.
    EXPECT_EQ(at(read, A::Reverse, S::Key1), "Down");
    EXPECT_EQ(at(read, A::Reverse, S::Key2), "S");
    EXPECT_EQ(at(read, A::SteerRight, S::Key1), "L");
    EXPECT_EQ(at(read, A::SteerRight, S::Pad), "left stick right");
    EXPECT_EQ(at(read, A::SteerLeft, S::Key1), "Left");
}

TEST(Bindings, ARekeyedThrottleDrivesAfterARestartAndOldSettingsGetTheDefaults) {
    tvtest::TempDir dir;
    {
        // The inner block ends this Platform before the next one opens the same folder, so the
        // second can only know the new key from what was saved.
        Platform p;
        p.openDataDir(dir.path());
        EXPECT_EQ(p.input.bindings, defaultBindings());
        rebind(p.input.bindings, A::Throttle, S::Key1, Binding::ofKey(A::Throttle, Key::I));
        // Has to come before Save, which works on prefs and not on the live table in input.
        p.storeBindings();
        ASSERT_TRUE(p.prefs.Save());
    }
    {
        Platform p;
        p.openDataDir(dir.path());
        p.input.setKey(Key::I, true);
        EXPECT_TRUE(p.input.ActionKey(A::Throttle));
        p.input.setKey(Key::I, false);
        p.input.setKey(Key::Up, true);
        EXPECT_FALSE(p.input.ActionKey(A::Throttle));  // Up is no longer a throttle key
    }
    // A settings file from before bindings were kept.
    tvtest::TempDir old;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // openDataDir reads the file.
    std::ofstream(old.path() / "prefs.txt") << "tarvock-prefs 1\ni quality 2\n";
    Platform p;
    p.openDataDir(old.path());
    // Shows the old file really was read, so the default bindings below come from their absence in
    // it and not from a failed load.
    EXPECT_EQ(p.prefs.GetInt("quality"), 2);
    EXPECT_EQ(p.input.bindings, defaultBindings());
    Log::setFile({});
}
