// The fixed view and the frame: every particle as a smooth point, then the block's outline.
#pragma once

void initScene();  // view, point smoothing, and the initial block
void display();
