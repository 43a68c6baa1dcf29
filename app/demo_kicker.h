// The demo scene's kicker: a stand-in player that kicks a ball at the posts every couple of
// seconds through the engine (physics, routines, messages, collisions), so the headless
// runtime has something to play before the game scene exists.
#pragma once

void RegisterDemoComponents();
