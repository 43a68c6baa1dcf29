// Leaving the game for another application: the system's URL opener (store pages, share
// pages, mail and text messages) and the question whether another app is installed.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace engine::Links {
// Hands the URL to the system and returns at once; true when it was handed over. Only the
// schemes http, https, mailto, sms, market and amzn (the Amazon store app) are opened;
// anything else is refused with a warning, since links are built from texts that come from
// outside the game.
bool OpenURL(const std::string& url);
bool IsAllowedURL(const std::string& url);
// The form handed to the system: bytes that cannot stand in a URI (control characters such as
// the line breaks of an e-mail body, blanks, quotes, non-ASCII) are percent-encoded.
std::string ToSystemURL(const std::string& url);

// True when the app with this package id is installed. The desktop has no phone apps and
// answers false unless a test set a list.
bool IsAppInstalled(const std::string& packageId);
void SetInstalledAppsForTests(std::vector<std::string> packageIds);
void ClearInstalledAppsForTests();

// While a recorder is set, allowed URLs go to it as the game built them, instead of to the
// system (tests, headless runs). An empty function launches for real again.
using Recorder = std::function<void(const std::string& url)>;
void SetRecorder(Recorder recorder);

// The backend of each build: launch the system opener, ask the system's package manager.
namespace Backend {
bool Launch(const std::string& url);
bool IsInstalled(const std::string& packageId);
}  // namespace Backend
}  // namespace engine::Links
