/*
 * Holds the clock values last handed to BeginFrame, so Now and its neighbours do not move within a
 * frame; the physics flag affects only DeltaTime.
 */
#include "platform/time.h"

namespace engine::Time {
namespace {
int64_t g_frame = 0;
double g_now = 0;
float g_delta = 0;
double g_real = 0;
bool g_inPhysics = false;
constexpr float kFixedStep = 0.02f;
}  // namespace

double Now() { return g_now; }
float TimeF() { return float(g_now); }
float DeltaTime() { return g_inPhysics ? kFixedStep : g_delta; }
float FixedDeltaTime() { return kFixedStep; }
int64_t FrameCount() { return g_frame; }
double Realtime() { return g_real; }

void BeginFrame(int64_t frame, double now, float delta, double realtime) {
    g_frame = frame;
    g_now = now;
    g_delta = delta;
    g_real = realtime;
}
// BeginFrame leaves this flag alone, so DeltaTime returns g_delta again only after a call with
// false.
void SetDeltaForPhysics(bool inPhysics) { g_inPhysics = inPhysics; }
}  // namespace engine::Time
