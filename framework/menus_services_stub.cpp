// Hand-over point: the start-up hooks and button handlers of the features not written yet
// (server checks and tunes, adverts, rematch, the more-apps panel, sharing and rating). Each feature
// replaces its function here with the real one when it is written; until then the framework
// calls them and they do nothing.
#include "framework/menus.h"

void Menus::BindGameScript() {}
void Menus::StartAdsCache() {}
void Menus::StartAdHold() {}

// ---- called by the game-over screen ----
// The match report, the rematch offer, the adverts and the share links belong to their own
// features; until those are written the report is not sent, the recorded opponent never asks
// for a rematch, no video is ever loaded and nothing is shared.
bool Menus::OfferVideo() { return false; }
engine::Routine Menus::RunVideo() { co_return; }
