// The keys of every program that has a window or a page, in one table: plivora-record,
// plivora-replay, the live page and the replay page all find what a key does here, and the
// README's and docs/scripts.md's keys tables are checked against it (tests/docs). The pages
// read it from controls_table.js, which the web build writes from this table
// (app/tables_export.cpp). The window's programs give what each of their controls does to
// startCompanion (app/companion.hpp), which looks every key up here:
//
//   {Control::Pause, [] { pauseReplay(!replayPaused()); }}
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// What a key does; each program acts on its own.
enum class Control : uint8_t {
    None,
    Quit,
    Pause,
    Restart,    // the block again, a restart line in the session
    PlayAgain,  // the script again from its start
    Faster,
    Slower,
    StepOnce,
    FullScreen,
    Snapshot,
    SecondBack,  // the timeline: a second back, a second on, the start, the last step
    SecondOn,
    ToStart,
    ToEnd,
    TakeOver,  // the replay page's: live from the step shown, recorded from there
    Back,      // the live page's rewind: the session cut five seconds back
    // The pages' liquid stirred from the keyboard while the canvas has the focus
    // (keyboard_pointer.js): a pointer moved, further, and the pull and the push held.
    MovePointer,
    Further,
    Pull,
    Push,
};

enum class Program : uint8_t { Record, Replay, LivePage, ReplayPage };
inline constexpr int kPrograms = 4;

struct ControlRow {
    Control control;
    const char* name;   // the action's name, as the pages' code calls it
    const char* keys;   // what a key event names, space separated ("Escape", "+"); "space" is ' '
    const char* shown;  // the keys as the documents name them
    const char* label;  // the button's, on the pages that have one ("" where none)
    bool recorded;      // whether a session holds what it does
    // What it does in each program, as the keys tables say it; nullptr where it does nothing.
    std::array<const char*, kPrograms> does;
};

inline constexpr ControlRow kControls[] = {
    {Control::Quit,
     "quit",
     "q Escape",
     "q, Esc",
     "",
     false,
     {"quit (as does closing the window)", "quit", nullptr, nullptr}},
    {Control::Pause,
     "pause",
     "space",
     "space",
     "Pause",
     false,
     {"pause and resume the stepping", "pause and resume", "pause and resume", "pause and resume"}},
    {Control::Restart,
     "restart",
     "r",
     "r",
     "Restart",
     true,
     {"restart from the block (recorded)", nullptr, "restart from the block (recorded)", nullptr}},
    {Control::PlayAgain,
     "playAgain",
     "r",
     "r",
     "Restart",
     false,
     {nullptr, "play the script again from its start", nullptr,
      "play the script again from its start"}},
    {Control::Faster,
     "faster",
     "+ =",
     "+",
     "+",
     false,
     {nullptr, "double the script steps a frame, up to 64", nullptr,
      "double the script steps a frame, up to 64"}},
    {Control::Slower,
     "slower",
     "-",
     "−",
     "−",
     false,
     {nullptr, "halve the script steps a frame, down to 1", nullptr,
      "halve the script steps a frame, down to 1"}},
    {Control::StepOnce,
     "stepOnce",
     ".",
     ".",
     "",
     false,
     {nullptr, "one step while paused", nullptr, "one step while paused"}},
    {Control::FullScreen,
     "fullScreen",
     "f",
     "f",
     "Full screen",
     false,
     {nullptr, nullptr, "full screen, and back", nullptr}},
    {Control::Snapshot,
     "snapshot",
     "i",
     "i",
     "Snapshot",
     false,
     {nullptr, nullptr, "save a picture of the canvas", nullptr}},
    {Control::SecondBack,
     "secondBack",
     "[",
     "[",
     "",
     false,
     {nullptr, "one second (60 steps) back in the script", nullptr,
      "one second (60 steps) back in the script"}},
    {Control::SecondOn,
     "secondOn",
     "]",
     "]",
     "",
     false,
     {nullptr, "one second (60 steps) on in the script", nullptr,
      "one second (60 steps) on in the script"}},
    {Control::ToStart,
     "toStart",
     "Home",
     "Home",
     "",
     false,
     {nullptr, "the script's start", nullptr, "the script's start"}},
    {Control::ToEnd,
     "toEnd",
     "End",
     "End",
     "",
     false,
     {nullptr, "the script's last step", nullptr, "the script's last step"}},
    {Control::TakeOver,
     "takeOver",
     "t",
     "t",
     "Take over",
     false,
     {nullptr, nullptr, nullptr, "take over: live from the step shown, and recorded"}},
    {Control::Back,
     "back",
     "b",
     "b",
     "Back",
     true,
     {nullptr, nullptr, "five seconds back, the session cut there (recorded)", nullptr}},
    {Control::MovePointer,
     "movePointer",
     "ArrowLeft ArrowRight ArrowUp ArrowDown",
     "arrows",
     "",
     true,
     {nullptr, nullptr, "move the pointer over the liquid",
      "move the pointer over the liquid, once live"}},
    {Control::Further,
     "further",
     "Shift",
     "Shift",
     "",
     false,
     {nullptr, nullptr, "held with an arrow, a longer move", "held with an arrow, a longer move"}},
    {Control::Pull,
     "pull",
     "z",
     "z",
     "",
     true,
     {nullptr, nullptr, "held, pull the liquid to the pointer",
      "held, pull the liquid to the pointer"}},
    {Control::Push,
     "push",
     "x",
     "x",
     "",
     true,
     {nullptr, nullptr, "held, push the liquid away", "held, push the liquid away"}},
};

// What `key` (a key's character as GLUT gives it, Esc as 27) does in `program`.
Control controlFor(Program program, int key);
// The same for a key without a character, by the table's name for it ("Home", "End").
Control controlForKey(Program program, std::string_view name);

// The table as a JSON array of objects, for the pages (controls_table.js) and the tests.
std::string controlsJson();
