// The field, the posts and the balls' bodies, in world units. The kick velocities, the wind
// forces and the simulated opponent's wind allowance are written for these numbers: the ball's
// mass and drag were fitted so that the allowance cancels the wind's drift at the posts
// (tests/test_ball_tuning.cpp keeps the fit honest; match/README.md gives the figures).
#pragma once

namespace field {

constexpr float kGoalLineZ = 48.0f;           // the posts' plane; kicks aim at (0, kGoalLineZ)
constexpr float kResultPlaneZ = 47.0f;        // a kick is judged the first frame its z passes this
constexpr float kGroundY = -0.8577317f;
constexpr float kBallRestY = -0.7f;           // centre of a ball lying on the ground
constexpr float kFirstSpotZ = 26.0f;          // both kick spots at match set-up
constexpr float kSpotStep = 1.5f;             // each make moves that side's spot back by this

// A make: the ball's centre strictly inside both bounds as it passes kResultPlaneZ.
constexpr float kMakeHalfWidth = 2.294f;
constexpr float kMakeHeight = 2.6f;

// The posts stand on the make bounds: the crossbar's axis at the make height, the uprights'
// axes at the half width, so a ball whose centre passes inside is visibly through the posts.
constexpr float kCrossbarHeight = kMakeHeight;
constexpr float kUprightX = kMakeHalfWidth;   // uprights at x = -kUprightX and +kUprightX
constexpr float kPostRadius = 0.08f;
constexpr float kUprightTop = 9.0f;

// The balls' bodies (both balls are the same).
constexpr float kBallRadius = kBallRestY - kGroundY;  // rests exactly on the ground
constexpr float kBallMass = 17.0f;
constexpr float kBallDrag = 0.19f;            // per second, the engine's linear drag law
constexpr float kGravity = 9.81f;             // downwards

// Worst sideways miss of the simulated opponent's aim without aim error, at the result plane,
// over every spot from 26 down to 5 and every wind, with these bodies.
constexpr float kAllowanceResidual = 0.20f;

}  // namespace field
