// The scene as every run starts it.
#pragma once

// The initial block in an emptied store, the pointer and buttons as at start-up.
void restartScene();
