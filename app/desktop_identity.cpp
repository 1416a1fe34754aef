#include "app/desktop_identity.hpp"

#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <iterator>
#include <vector>

#include "app/icon.hpp"  // made from packaging/plivora.svg by app/icon/render_icon.py

void identifyWindowToDesktop() {
    // GLUT hides its X connection and window; the current GLX context names both, and
    // freeglut draws straight into its X window, so the drawable is the window itself.
    Display* display = glXGetCurrentDisplay();
    const GLXDrawable window = glXGetCurrentDrawable();
    if (display == nullptr || window == 0) return;

    char name[] = "plivora", className[] = "Plivora";
    XClassHint hint{name, className};
    XSetClassHint(display, window, &hint);

    // Format 32 properties travel as longs in Xlib, whatever a long's width.
    const std::vector<unsigned long> icon(std::begin(kIconData), std::end(kIconData));
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(icon.data()),
                    static_cast<int>(icon.size()));
    XFlush(display);
}
