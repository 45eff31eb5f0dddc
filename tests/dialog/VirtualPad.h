#pragma once

#include <SDL.h>

// A game controller of SDL's own, for tests: a virtual joystick of the
// game-controller type with every button and axis of the standard layout,
// attached while it exists. SDL maps a virtual pad by itself, each button
// and axis to the controller's of the same number, so this proves neither
// SDL's mapping database nor its hot-plug through udev. SDL's joystick part
// has to be started first.
class VirtualPad
{
public:
    VirtualPad();
    ~VirtualPad();
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    bool Attached() const { return joystick_ != nullptr; }
    void Set(SDL_GameControllerButton button, bool down);
    void Stick(SDL_GameControllerAxis axis, int value);

private:
    SDL_Joystick* joystick_ = nullptr;
};
