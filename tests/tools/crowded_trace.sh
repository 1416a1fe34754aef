#!/bin/sh
# Prints a trace script of 800 particles in a 5 x 5 box from a fixed generator, three steps,
# then the state: a crowd larger than the block, whose pair storage grows on the first step.
awk 'BEGIN { s = 12345; print "reset";
             for (k = 0; k < 800; k++) {
               s = (s * 1103515245 + 12345) % 2147483648; x = (s % 50000) / 10000 - 2.5;
               s = (s * 1103515245 + 12345) % 2147483648; y = 1 + (s % 50000) / 10000;
               printf "add %.4f %.4f %.4f %.4f\n", x, y, x, y }
             print "step 3"; print "dump"; print "digest" }'
