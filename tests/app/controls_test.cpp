// The keys table as the window's programs read it: each program's keys do what the table
// says there, Esc and space by their own codes, and a key of another program does nothing.
#include <gtest/gtest.h>

#include "app/controls.hpp"

namespace {

TEST(Controls, EachProgramsKeysDoWhatTheTableSays) {
    struct Case {
        Program program;
        int key;
        Control expected;
    };
    const Case cases[] = {
        {Program::Record, 'q', Control::Quit},
        {Program::Record, 27, Control::Quit},
        {Program::Record, ' ', Control::Pause},
        {Program::Record, 'r', Control::Restart},
        {Program::Record, '+', Control::None},
        {Program::Record, 'f', Control::None},
        {Program::Replay, 27, Control::Quit},
        {Program::Replay, 'r', Control::PlayAgain},
        {Program::Replay, '+', Control::Faster},
        {Program::Replay, '=', Control::Faster},
        {Program::Replay, '-', Control::Slower},
        {Program::Replay, '.', Control::StepOnce},
        {Program::Replay, 'Q', Control::None},
        {Program::Replay, 0, Control::None},
        {Program::LivePage, 'f', Control::FullScreen},
        {Program::LivePage, 'q', Control::None},
        // The pages' stirring keys are theirs alone: the windows stir with the mouse only.
        {Program::LivePage, 'z', Control::Pull},
        {Program::ReplayPage, 'x', Control::Push},
        {Program::Record, 'z', Control::None},
        {Program::Replay, 'x', Control::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(controlFor(c.program, c.key), c.expected)
            << "program " << static_cast<int>(c.program) << ", key " << c.key;
}

}  // namespace
