// The fixed view and the frame: every particle as a smooth point, then the block's outline.
#pragma once

void initView();  // the fixed view, smooth points and the white background
void display();
