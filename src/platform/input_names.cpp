/*
 * Turns a binding table into the text of a controls card. controlHints takes the rows of one
 * driving action at a time, has each labelled by bindingLabel, which passes on to the key, axis or
 * button label according to the row's source, and joins the pieces with commas. The table is only
 * read and nothing is kept between calls. Its row order carries through to the text, so it decides
 * what is listed first and which steering inputs are paired.
 */
#include "platform/input_names.h"

namespace tv {

// Returns string literals, so the pointer stays valid and must not be freed; padButtonLabel and
// stickName do the same.
const char* keyLabel(Key k) {
    switch (k) {
        case Key::Up:
            return "Up";
        case Key::Down:
            return "Down";
        case Key::Left:
            return "Left";
        case Key::Right:
            return "Right";
        case Key::W:
            return "W";
        case Key::A:
            return "A";
        case Key::S:
            return "S";
        case Key::D:
            return "D";
        case Key::Space:
            return "Space";
        case Key::Escape:
            return "Escape";
        case Key::Enter:
            return "Enter";
        case Key::Tab:
            return "Tab";
        case Key::F11:
            return "F11";
        case Key::F12:
            return "F12";
        case Key::P:
            return "P";
        case Key::R:
            return "R";
        case Key::M:
            return "M";
        case Key::C:
            return "C";
        case Key::Backspace:
            return "Backspace";
        case Key::Shift:
            return "Shift";
        case Key::B:
            return "B";
        case Key::K:
            return "K";
        default:
            return "?";
    }
}

const char* padButtonLabel(PadButton b) {
    // The face buttons by the common layout's letters.
    switch (b) {
        case PadButton::South:
            return "A";
        case PadButton::East:
            return "B";
        case PadButton::West:
            return "X";
        case PadButton::North:
            return "Y";
        case PadButton::Back:
            return "Back";
        case PadButton::Start:
            return "Start";
        case PadButton::LeftShoulder:
            return "left shoulder";
        case PadButton::RightShoulder:
            return "right shoulder";
        case PadButton::DpadUp:
            return "d-pad up";
        case PadButton::DpadDown:
            return "d-pad down";
        case PadButton::DpadLeft:
            return "d-pad left";
        case PadButton::DpadRight:
            return "d-pad right";
        default:
            return "?";
    }
}

namespace {

// Both axes of a stick share one name, without a side: padAxisLabel adds the side, and
// controlHints uses the bare name when one stick steers both ways.
const char* stickName(PadAxis a) {
    switch (a) {
        case PadAxis::LeftX:
        case PadAxis::LeftY:
            return "left stick";
        case PadAxis::RightX:
        case PadAxis::RightY:
            return "right stick";
        case PadAxis::TriggerLeft:
            return "left trigger";
        case PadAxis::TriggerRight:
            return "right trigger";
        default:
            return "?";
    }
}

bool isTrigger(PadAxis a) {
    return a == PadAxis::TriggerLeft || a == PadAxis::TriggerRight;
}

// Keeps the table's order among the rows it copies, which the pairing in controlHints depends on.
std::vector<Binding> of(const std::vector<Binding>& table, DriveAction a) {
    std::vector<Binding> out;
    for (const Binding& b : table)
        if (b.action == a) out.push_back(b);
    return out;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string s;
    for (const std::string& p : parts) s += (s.empty() ? "" : ", ") + p;
    // An action with no rows still gets a readable line instead of a blank one.
    return s.empty() ? "not bound" : s;
}

// Keys first, then the pad, as the table lists them.
std::vector<std::string> labels(const std::vector<Binding>& bs) {
    // Two lists keep a pad row that stands before a key row in the table from being shown before
    // it.
    std::vector<std::string> keys, pad;
    for (const Binding& b : bs)
        (b.source == Binding::Source::Key ? keys : pad).push_back(bindingLabel(b));
    keys.insert(keys.end(), pad.begin(), pad.end());
    return keys;
}

}  // namespace

std::string padAxisLabel(PadAxis a, float direction) {
    // A trigger has no sides to tell apart, so its direction is left out of the label.
    if (isTrigger(a)) return stickName(a);
    const bool across = a == PadAxis::LeftX || a == PadAxis::RightX;
    // Positive is right on an X axis and down on a Y axis, so LeftY with -1 reads "left stick up".
    const char* way = across ? (direction < 0 ? "left" : "right") : (direction < 0 ? "up" : "down");
    return std::string(stickName(a)) + " " + way;
}

// Only the field that source selects is read; the other input fields have no meaning for this row.
std::string bindingLabel(const Binding& b) {
    switch (b.source) {
        case Binding::Source::Key:
            return keyLabel(b.key);
        case Binding::Source::PadAxis:
            return padAxisLabel(b.axis, b.direction);
        case Binding::Source::PadButton:
            return padButtonLabel(b.button);
    }
    return "?";
}

std::vector<ControlHint> controlHints(const std::vector<Binding>& table) {
    std::vector<ControlHint> rows;
    rows.push_back({"Accelerate", joined(labels(of(table, DriveAction::Throttle)))});
    rows.push_back({"Brake, reverse", joined(labels(of(table, DriveAction::Reverse)))});
    // Steering pairs the n-th left input with the n-th right one of the same kind; the two
    // halves of one stick read as the stick.
    auto split = [](const std::vector<Binding>& bs, bool keys) {
        std::vector<Binding> out;
        for (const Binding& b : bs)
            if ((b.source == Binding::Source::Key) == keys) out.push_back(b);
        return out;
    };
    // Copies, so the pairing below can index both sides freely; either may be empty.
    const auto left = of(table, DriveAction::SteerLeft), right = of(table, DriveAction::SteerRight);
    std::vector<std::string> steer;
    // Keys and pad inputs are paired in separate passes, so a key is never matched with a stick or
    // button.
    for (bool keys : {true, false}) {
        const auto l = split(left, keys), r = split(right, keys);
        // Runs to the longer side so that unpaired inputs are shown too. With Left and A on one
        // side and only Right on the other, the result is "Left / Right, A (left)".
        for (std::size_t i = 0; i < std::max(l.size(), r.size()); ++i) {
            if (i < l.size() && i < r.size()) {
                const Binding &a = l[i], &b = r[i];
                // Opposite halves of the same stick axis collapse into one name. Any other pair is
                // spelled out, such as "d-pad left / d-pad right".
                if (a.source == Binding::Source::PadAxis && b.source == Binding::Source::PadAxis &&
                    a.axis == b.axis && a.direction != b.direction && !isTrigger(a.axis))
                    steer.push_back(stickName(a.axis));
                else
                    steer.push_back(bindingLabel(a) + " / " + bindingLabel(b));
            } else if (i < l.size()) {
                steer.push_back(bindingLabel(l[i]) + " (left)");
            } else {
                steer.push_back(bindingLabel(r[i]) + " (right)");
            }
        }
    }
    rows.push_back({"Steer", joined(steer)});
    // Fixed text, not read from the table, so it has to be edited by hand if the pause inputs
    // change.
    rows.push_back({"Pause", "Escape, Start"});
    return rows;
}

}  // namespace tv
