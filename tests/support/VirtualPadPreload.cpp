// Loaded with LD_PRELOAD into the real program by the end-to-end tests,
// never linked into any program: a game controller for machines that have
// none. Once the program has started SDL's game-controller part (through its
// pad module), it attaches one of SDL's virtual pads through SDL's own API
// and works it as the test says, line by line through the FIFO named by
// QM_VIRTUAL_PAD_FIFO:
//   press <button> | release <button> | tap <button>   (a, b, start, back, up,
//                                                       down, left, right,
//                                                       leftshoulder, rightshoulder)
//   stick <x|y> <value>                                 (the left stick)
// "tap" holds the button for a tenth of a second. It writes "attached" to
// the file named by QM_VIRTUAL_PAD_STATUS once the pad is there. It takes
// SDL from the program (the library the pad module loaded): it links none,
// so that it changes nothing about how the program starts. Without
// QM_VIRTUAL_PAD_FIFO it does nothing.

#include "TestPad.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <pthread.h>
#include <string>
#include <unistd.h>

namespace {

struct Sdl
{
    Uint32 (*wasInit)(Uint32);
    int (*attach)(const SDL_VirtualJoystickDesc*);
    SDL_Joystick* (*open)(int);
    int (*setButton)(SDL_Joystick*, int, Uint8);
    int (*setAxis)(SDL_Joystick*, int, Sint16);
};

// SDL once the program has loaded it and started its game-controller part.
bool Find(Sdl& sdl)
{
    void* const library = ::dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr) return false;
    sdl.wasInit = reinterpret_cast<Uint32 (*)(Uint32)>(::dlsym(library, "SDL_WasInit"));
    sdl.attach = reinterpret_cast<int (*)(const SDL_VirtualJoystickDesc*)>(
        ::dlsym(library, "SDL_JoystickAttachVirtualEx"));
    sdl.open = reinterpret_cast<SDL_Joystick* (*)(int)>(::dlsym(library, "SDL_JoystickOpen"));
    sdl.setButton = reinterpret_cast<int (*)(SDL_Joystick*, int, Uint8)>(
        ::dlsym(library, "SDL_JoystickSetVirtualButton"));
    sdl.setAxis =
        reinterpret_cast<int (*)(SDL_Joystick*, int, Sint16)>(::dlsym(library, "SDL_JoystickSetVirtualAxis"));
    return sdl.wasInit != nullptr && sdl.attach != nullptr && sdl.open != nullptr && sdl.setButton != nullptr
        && sdl.setAxis != nullptr && (sdl.wasInit(SDL_INIT_GAMECONTROLLER) & SDL_INIT_GAMECONTROLLER) != 0;
}

int ButtonOf(const std::string& name)
{
    static const struct
    {
        const char* name;
        int button;
    } buttons[] = {{"a", SDL_CONTROLLER_BUTTON_A},
                   {"b", SDL_CONTROLLER_BUTTON_B},
                   {"start", SDL_CONTROLLER_BUTTON_START},
                   {"back", SDL_CONTROLLER_BUTTON_BACK},
                   {"up", SDL_CONTROLLER_BUTTON_DPAD_UP},
                   {"down", SDL_CONTROLLER_BUTTON_DPAD_DOWN},
                   {"left", SDL_CONTROLLER_BUTTON_DPAD_LEFT},
                   {"right", SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
                   {"leftshoulder", SDL_CONTROLLER_BUTTON_LEFTSHOULDER},
                   {"rightshoulder", SDL_CONTROLLER_BUTTON_RIGHTSHOULDER}};
    for (const auto& b : buttons) {
        if (name == b.name) return b.button;
    }
    return -1;
}

void Work(const Sdl& sdl, SDL_Joystick* pad, const char* line)
{
    char verb[16] = {};
    char what[32] = {};
    int value = 0;
    const int got = std::sscanf(line, "%15s %31s %d", verb, what, &value);
    if (got < 2) return;
    const std::string command = verb;
    if (command == "stick") {
        sdl.setAxis(pad, what[0] == 'x' ? SDL_CONTROLLER_AXIS_LEFTX : SDL_CONTROLLER_AXIS_LEFTY,
                    static_cast<Sint16>(value));
        return;
    }
    const int button = ButtonOf(what);
    if (button < 0) return;
    if (command == "press" || command == "tap") sdl.setButton(pad, button, 1);
    if (command == "tap") ::usleep(100000);
    if (command == "release" || command == "tap") sdl.setButton(pad, button, 0);
}

void* Run(void*)
{
    Sdl sdl = {};
    while (!Find(sdl)) ::usleep(10000);
    SDL_VirtualJoystickDesc desc = TestPadDescription();
    const int index = sdl.attach(&desc);
    SDL_Joystick* const pad = index >= 0 ? sdl.open(index) : nullptr;
    if (pad == nullptr) return nullptr;
    if (const char* status = std::getenv("QM_VIRTUAL_PAD_STATUS")) {
        if (FILE* file = std::fopen(status, "w")) {
            std::fputs("attached\n", file);
            std::fclose(file);
        }
    }
    // The FIFO is opened anew whenever its writer is done, so that the test
    // may write to it command by command.
    const char* fifo = std::getenv("QM_VIRTUAL_PAD_FIFO");
    for (;;) {
        FILE* commands = std::fopen(fifo, "r");
        if (commands == nullptr) return nullptr;
        char line[128];
        while (std::fgets(line, sizeof line, commands) != nullptr) Work(sdl, pad, line);
        std::fclose(commands);
    }
}

struct Start
{
    Start()
    {
        if (std::getenv("QM_VIRTUAL_PAD_FIFO") == nullptr) return;
        pthread_t thread;
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
        pthread_create(&thread, &attributes, Run, nullptr);
        pthread_attr_destroy(&attributes);
    }
} start;

} // namespace
