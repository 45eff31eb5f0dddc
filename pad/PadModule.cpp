// The pad module: game controllers read through SDL2's game-controller API,
// in its standard layout, reported as PadInterface.h says. Loaded by the
// program once its first frame is shown; the program itself links no SDL.

#include "PadInterface.h"

#include <SDL.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// Turns SDL's event queue into the program's own pad events. Each poll takes events off the queue
// and translates them one at a time; translating a connection or removal also opens or closes the
// controller, so this list of open handles changes only while polling and when stopping. The pad
// count is the list's size, so a pad counts only after a poll has handled its connection. Starting
// comes first, and stopping releases what polling opened.
std::vector<SDL_GameController*> controllers;

// The result is optional because QmPadA is 0: callers test for presence, not for a nonzero number.
std::optional<int> ButtonOf(Uint8 button)
{
    switch (button) {
    case SDL_CONTROLLER_BUTTON_A: return QmPadA;
    case SDL_CONTROLLER_BUTTON_B: return QmPadB;
    case SDL_CONTROLLER_BUTTON_START: return QmPadStart;
    case SDL_CONTROLLER_BUTTON_BACK: return QmPadBack;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return QmPadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return QmPadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return QmPadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return QmPadRight;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return QmPadLeftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return QmPadRightShoulder;
    default: return std::nullopt;
    }
}

std::optional<int> AxisOf(Uint8 axis)
{
    switch (axis) {
    case SDL_CONTROLLER_AXIS_LEFTX: return QmPadStickX;
    case SDL_CONTROLLER_AXIS_LEFTY: return QmPadStickY;
    default: return std::nullopt;
    }
}

// Matches by instance ID, which stays with a pad while it is connected; an ID that is not in the
// list is ignored.
void Close(SDL_JoystickID pad)
{
    const auto found = std::find_if(controllers.begin(), controllers.end(), [pad](SDL_GameController* c) {
        return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c)) == pad;
    });
    if (found == controllers.end()) return;
    SDL_GameControllerClose(*found);
    controllers.erase(found);
}

// The event for the program, or nothing for one it does not use.
std::optional<QmPadEvent> Translate(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED: {
        // For a connection `which` is a device index, good only for opening; the other events
        // carry the instance ID, so that is what gets reported as the pad.
        SDL_GameController* controller = SDL_GameControllerOpen(event.cdevice.which);
        if (controller == nullptr) return std::nullopt;
        controllers.push_back(controller);
        return QmPadEvent{QmPadConnected, SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller)),
                          0, 0, 0};
    }
    case SDL_CONTROLLERDEVICEREMOVED:
        Close(event.cdevice.which);
        return QmPadEvent{QmPadRemoved, event.cdevice.which, 0, 0, 0};
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        if (const auto button = ButtonOf(event.cbutton.button)) {
            return QmPadEvent{event.type == SDL_CONTROLLERBUTTONDOWN ? QmPadPressed : QmPadReleased,
                              event.cbutton.which, *button, 0, 0};
        }
        return std::nullopt;
    case SDL_CONTROLLERAXISMOTION:
        if (const auto axis = AxisOf(event.caxis.axis)) {
            // SDL's axis runs from -32768 to 32767, so a full push left or up, -32768, becomes
            // -32767 and both directions have the same range.
            return QmPadEvent{QmPadStickMoved, event.caxis.which, 0, *axis,
                              std::max<int>(event.caxis.value, -QM_PAD_STICK_MAX)};
        }
        return std::nullopt;
    default: return std::nullopt;
    }
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int qm_pad_interface_version(void) { return QM_PAD_INTERFACE_VERSION; }

__attribute__((visibility("default"))) int qm_pad_start(void)
{
    // SDL would otherwise take SIGINT and SIGTERM for itself.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    return SDL_Init(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) == 0 ? 0 : -1;
}

__attribute__((visibility("default"))) int qm_pad_poll(QmPadEvent* events, int capacity)
{
    int count = 0;
    SDL_Event event;
    // Capacity is tested before an event is taken, so a full array leaves the rest queued for the
    // next call. Events without a translation are consumed but fill no slot.
    while (count < capacity && SDL_PollEvent(&event) == 1) {
        if (const auto translated = Translate(event)) events[count++] = *translated;
    }
    return count;
}

__attribute__((visibility("default"))) int qm_pad_count(void) { return static_cast<int>(controllers.size()); }

__attribute__((visibility("default"))) void qm_pad_stop(void)
{
    // Handles must be closed before SDL_Quit; clearing the list brings the count back to 0.
    for (SDL_GameController* controller : controllers) SDL_GameControllerClose(controller);
    controllers.clear();
    SDL_Quit();
}
}
