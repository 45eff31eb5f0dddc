#include "VirtualPad.h"

VirtualPad::VirtualPad()
{
    SDL_VirtualJoystickDesc desc = {};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    desc.name = "Quellmoor test pad";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index >= 0) joystick_ = SDL_JoystickOpen(index);
}

VirtualPad::~VirtualPad()
{
    if (joystick_ == nullptr) return;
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
    SDL_JoystickSetVirtualAxis(joystick_, axis, static_cast<Sint16>(value));
}
