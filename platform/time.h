// The clocks the game reads. The frame loop is the only writer.
#pragma once
#include <cstdint>

namespace engine::Time {
double Now();             // game time: seconds since the application started, as of this frame
float TimeF();            // the same as a float, for game code written in single precision
float DeltaTime();        // this frame's frame time in seconds (fixed step inside physics)
float FixedDeltaTime();   // the physics step, 0.02 s
int64_t FrameCount();     // frames begun since start
double Realtime();        // seconds of real (wall) time since start; virtual in headless runs

// Written by the frame loop only.
void BeginFrame(int64_t frame, double now, float delta, double realtime);
void SetDeltaForPhysics(bool inPhysics);
}  // namespace engine::Time
