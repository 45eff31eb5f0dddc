#pragma once

#include <SDL.h>

// The virtual pad the tests attach, in the dialog tests and inside the real
// program alike: a game controller with every button and axis of SDL's
// standard layout.
inline SDL_VirtualJoystickDesc TestPadDescription()
{
    SDL_VirtualJoystickDesc desc = {};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    desc.name = "Quellmoor test pad";
    return desc;
}
