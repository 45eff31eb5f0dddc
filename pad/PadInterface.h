#pragma once

// What the pad module (libqm-pad.so, PadModule.cpp) and the program say to
// each other: a few C functions the program looks up once it has loaded the
// module, and the events the module reports, in the standard layout of a
// game controller. The program links no SDL; the module does.
extern "C" {

// Raised whenever these declarations change: a module of another version is
// not used.
#define QM_PAD_INTERFACE_VERSION 1

enum QmPadEventKind {
    QmPadConnected = 1, // a pad was connected (or was there when the module started)
    QmPadRemoved,       // a pad was removed
    QmPadPressed,       // a button went down (`button`)
    QmPadReleased,      // a button came up (`button`)
    QmPadStickMoved,    // the left stick moved on `axis` to `value`
};

enum QmPadButton {
    QmPadA,
    QmPadB,
    QmPadStart,
    QmPadBack,
    QmPadUp, // the D-pad's four directions
    QmPadDown,
    QmPadLeft,
    QmPadRight,
    QmPadLeftShoulder,
    QmPadRightShoulder,
};

enum QmPadAxis {
    QmPadStickX, // left (negative) to right (positive)
    QmPadStickY, // up (negative) to down (positive)
};

// The stick's range, either way.
#define QM_PAD_STICK_MAX 32767

struct QmPadEvent
{
    int kind;   // QmPadEventKind
    int pad;    // which pad, for as long as it is connected
    int button; // QmPadButton, for QmPadPressed and QmPadReleased
    int axis;   // QmPadAxis, for QmPadStickMoved
    int value;  // the stick's position on `axis`, -QM_PAD_STICK_MAX to QM_PAD_STICK_MAX
};

// The module's functions, by the names the program looks them up by.
typedef int (*QmPadVersionFn)(void); // "qm_pad_interface_version"
// Starts SDL's game-controller and event parts, without its signal
// handlers; 0 on success. "qm_pad_start"
typedef int (*QmPadStartFn)(void);
// Takes up to `capacity` events that came since the last call; returns how
// many. "qm_pad_poll"
typedef int (*QmPadPollFn)(struct QmPadEvent* events, int capacity);
// How many pads are connected. "qm_pad_count"
typedef int (*QmPadCountFn)(void);
// Closes the pads and SDL. "qm_pad_stop"
typedef void (*QmPadStopFn)(void);
}
