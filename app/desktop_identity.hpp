// What lets a desktop match a Plivora window to its menu entry and icon: the window's class
// (WM_CLASS "plivora", "Plivora", as plivora.desktop's StartupWMClass says) and its icon
// (_NET_WM_ICON, drawn at build time from the entry's own picture). Native X11 only.
#pragma once

// After glutCreateWindow, which leaves the new window's context current: sets both properties
// on that window through Xlib. Without an X11 window (another GLUT backend) it does nothing.
void identifyWindowToDesktop();
