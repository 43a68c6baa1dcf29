// What a kick says on the score bar: the player's side is marked, the points a make won rise
// and fade over the player's score, and the moment the fire lights is spelled out. The
// widgets are scene data (menu "Score"); a scene without them simply shows none of this.
#include <algorithm>

#include <fmt/format.h>

#include "match/game.h"
#include "platform/engine.h"
#include "platform/object.h"
#include "platform/time.h"
#include "platform/widgets.h"

using namespace engine;

namespace {
Object* Widget(const char* name) { return Engine::FindIncludingInactive(name); }

constexpr float kPointsSeconds = 1.2f;  // how long the points rise and fade
constexpr float kFireSeconds = 2.0f;    // how long the fire's line stays
}  // namespace

void Game::MarkYourSide(bool youLeft) {
    YouLeft = youLeft;
    if (Object* left = Widget("ScoreMarkLeft")) left->SetActive(youLeft);
    if (Object* right = Widget("ScoreMarkRight")) right->SetActive(!youLeft);
}

// The text rises by half its box height (its pivot moves, so a new layout of the menus keeps its
// place) while it fades out.
Routine Game::ShowPointsWon(int Points) {
    Object* o = Widget(YouLeft ? "ScorePointsLeft" : "ScorePointsRight");
    Object* other = Widget(YouLeft ? "ScorePointsRight" : "ScorePointsLeft");
    if (other) other->SetActive(false);
    if (!o || !o->Get<Text>()) co_return;
    Ref<Object> shown = o->ref();
    Text* t = o->Get<Text>();
    t->text = fmt::format("+{}", Points);
    t->color.a = 1;
    o->rect.pivot.y = 0.5f;
    o->SetActive(true);
    for (float at = 0; at < kPointsSeconds; at += Time::DeltaTime()) {
        co_await NextFrame();
        if (!shown) co_return;
        const float f = std::min(at / kPointsSeconds, 1.0f);
        shown->rect.pivot.y = 0.5f - 0.5f * f;  // up by half its box, short of the score bar
        if (Text* text = shown->Get<Text>()) text->color.a = 1 - f * f;
    }
    shown->rect.pivot.y = 0.5f;
    shown->SetActive(false);
}

Routine Game::ShowFireLine() {
    Object* o = Widget("ScoreFireText");
    if (!o) co_return;
    Ref<Object> shown = o->ref();
    o->SetActive(true);
    co_await Wait(kFireSeconds);
    if (shown) shown->SetActive(false);
}

void Game::HideKickFeedback() {
    StopRoutine("ShowPointsWon");
    StopRoutine("ShowFireLine");
    for (const char* name : {"ScorePointsLeft", "ScorePointsRight", "ScoreFireText"})
        if (Object* o = Widget(name)) {
            o->rect.pivot.y = 0.5f;
            o->SetActive(false);
        }
}
