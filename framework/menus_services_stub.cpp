// Hand-over point: the start-up hooks and button handlers of the features not written yet
// (server checks and tunes, adverts, rematch). Each feature replaces its function here with
// the real one when it is written; until then the framework calls them and they do nothing.
#include "framework/menus.h"

void Menus::StartAdsCache() {}
void Menus::StartAdHold() {}

// ---- called by the game-over screen ----
// The rewarded video belongs to the advertising feature; until it is written no video is
// ever offered or loaded.
bool Menus::OfferVideo() { return false; }
engine::Routine Menus::RunVideo() { co_return; }
