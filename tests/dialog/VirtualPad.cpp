/*
 * Feeds made-up input to SDL through a virtual joystick, where it shows at SDL's next joystick
 * update.
 */
#include "VirtualPad.h"

#include "TestPad.h"

VirtualPad::VirtualPad()
{
    SDL_VirtualJoystickDesc desc = TestPadDescription();
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index >= 0) joystick_ = SDL_JoystickOpen(index);
}

VirtualPad::~VirtualPad()
{
    if (joystick_ == nullptr) return;
    // Read before closing frees the joystick; device indexes shift as pads come and go, so the
    // loop finds the current one by this ID.
    const SDL_JoystickID self = SDL_JoystickInstanceID(joystick_);
    SDL_JoystickClose(joystick_);
    for (int index = 0; index < SDL_NumJoysticks(); ++index) {
        if (SDL_JoystickGetDeviceInstanceID(index) == self) {
            SDL_JoystickDetachVirtual(index);
            break;
        }
    }
}

void VirtualPad::Set(SDL_GameControllerButton button, bool down)
{
    SDL_JoystickSetVirtualButton(joystick_, button, down ? 1 : 0);
}

void VirtualPad::Stick(SDL_GameControllerAxis axis, int value)
{
    // Sint16 holds -32768 to 32767; 32768 would wrap to -32768.
    SDL_JoystickSetVirtualAxis(joystick_, axis, static_cast<Sint16>(value));
}
