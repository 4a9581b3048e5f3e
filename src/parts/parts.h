// src/parts/parts.h — the eighteen sequences of the show, in show order. Each returns
// when the song reaches its end position.
#pragma once

void openingTitles(int landscapeOff);   // ends at position 12
void roomPictures();                    // 16
void tunnelFlight();                    // 24
void splineOfLight();                   // 28
void pictureWarp();                     // 32
void planeFlight();                     // 36
void blobLoop();                        // 40
void tunnelWarp();                      // 44
void plasmaCaptions();                  // 48
void turningRoom();                     // 56
void tripleTunnel();                    // 60
void swirlWarp();                       // 65
void cityWindow();                      // 69
void splineLoop();                      // 75
void wireOutline();                     // 77
void landscapeWindow();                 // 85
void pulsingWords();                    // 93
void finalTunnel();                     // 99, past row 32
