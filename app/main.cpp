// Plivora: a two-dimensional liquid in one window. Set-up, then GLUT's loop runs one step and
// one frame per idle call; the mouse only records input for the next step.
#include "app/glut.hpp"

#include "app/draw.hpp"
#include "app/window.hpp"
#include "model/initial_block.hpp"
#include "sim/pointer.hpp"
#include "sim/step.hpp"

static void stepSimulation() {
    stepParticles();
    display();
}

static void onMouseMotion(int x, int y) {
    movePointerToPixel(x, y);
}

int main(int argc, char** argv) {
    openWindow(&argc, argv, "Plivora");
    glutDisplayFunc(display);
    glutIdleFunc(stepSimulation);
    glutMotionFunc(onMouseMotion);
    glutMouseFunc(onMouseButton);
    initView();
    buildInitialBlock();
    glutMainLoop();
    return 0;
}
