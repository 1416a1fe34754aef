#include "app/draw.hpp"

#include "app/glut.hpp"

#include "model/constants.hpp"
#include "model/store.hpp"

void initView() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluOrtho2D(kWallLeft, kWallRight, 0, kTopY);  // never changed: a resize stretches the view
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_POINT_SMOOTH);
    glClearColor(1, 1, 1, 0);
}

// Draws the advanced positions as they stand; the pending displacement shows next frame.
void display() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    glPointSize(kInteractionRadius);  // point size follows the interaction radius, in pixels
    glBegin(GL_POINTS);
    for (const Particle& p : particles) {
        glColor3f(0.3f, 0.3f, 0.8f);
        glVertex2f(p.x, p.y);
    }
    glEnd();

    glColor3f(0.7f, 0.2f, 0.4f);
    glBegin(GL_LINE_STRIP);
    glVertex2f(kOutlineLeft, kOutlineBottom);
    glVertex2f(kOutlineRight, kOutlineBottom);
    glVertex2f(kOutlineRight, kOutlineTop);
    glVertex2f(kOutlineLeft, kOutlineTop);
    glVertex2f(kOutlineLeft, kOutlineBottom);
    glEnd();
    glutSwapBuffers();
}
