// The game's input dispatch: the supervisor's input callbacks while the game runs. Every
// input event that reaches the game ends with the script call AFKCheckNotIdle.
//
// So far the events only reach that call; routing them to the UI and to the input manager's
// commands comes with the dispatch's own work.
#pragma once

void GameCharInput(unsigned char character, void* user);
void GameKeyInput(int key, int pressed, unsigned modifiers, void* user);
void GameMouseMove(float x, float y, float z, float w, unsigned modifiers, void* user);
void GameMouseButton(int event, float x, float y, float z, float w, unsigned modifiers, void* user);
