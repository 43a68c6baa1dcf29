// Hand-over point: the start-up hooks and button handlers of the features built on top of
// the framework (server checks and tunes, prizes, achievements and leaderboards, adverts,
// player name and login, friends, rematch, the more-apps panel, sharing and rating). Each
// feature replaces its function here with the real one when it is written; until then the
// framework calls them and they do nothing.
#include "framework/menus.h"

void Menus::StartRemote() {}
void Menus::BindGameScript() {}
void Menus::StartServerTunes() {}
void Menus::InitializePrizes() {}
void Menus::InitializeAchievements() {}
void Menus::InitializeLeaderboards() {}
void Menus::StartAdsCache() {}
void Menus::InitializeLogin() {}
void Menus::InitializeFriends() {}
void Menus::InitializeRematch() {}
void Menus::StartAdHold() {}
void Menus::StartMultiplayerYouDisconnectedMidMatch() {}
void Menus::SetupMoreButtons(engine::Object*) {}
std::string Menus::MorePictureName() { return "MORE"; }
bool Menus::OnGoogleStorefront() { return false; }
void Menus::Rate() {}
void Menus::MoreWasPressed(const std::string&) {}
void Menus::LeaderboardsWasPressed(const std::string&) {}
void Menus::LoginWasPressed(const std::string&) {}
void Menus::FriendsWasPressed(const std::string&) {}
void Menus::RematchWasPressed(const std::string&) {}
