// Friend codes: the friends screen's entry box, where the player types another player's
// six-character code and adds that friend through the game server, and the invitation e-mail
// that carries the player's own code. How many players entered the player's code comes back
// with the unlock check.
#include <fmt/format.h>

#include "career/saver.h"
#include "framework/loc.h"
#include "framework/menus.h"
#include "framework/settings.h"
#include "launch/app.h"
#include "platform/log.h"
#include "platform/text.h"
#include "platform/unicode.h"
#include "services/protocol.h"
#include "services/server_call.h"

using namespace engine;

namespace {
constexpr int kCodeLength = 6;

void SetStatus(const Ref<Text>& line, const std::string& s) {
    if (line) line->text = s;
}
}  // namespace

// Start-up: the entry box's parts on the friends screen ("Friend", else "Profile").
void Menus::InitializeFriends() {
    const char* menu = MenuParentExists("Friend") ? "Friend" : MenuParentExists("Profile") ? "Profile" : nullptr;
    if (!menu) return;
    if (NewUI) {
        Object* root = GetTransform(menu);
        auto child = [&](const char* name) { return root ? FindActiveOrInactive(root, name) : nullptr; };
        if (Object* o = child("FriendEnterBoxBody")) FriendEnterBoxBodyUI = o->GetRef<Text>();
        if (Object* o = child("FriendAdd")) FriendAddUI = o->GetRef<Button>();
        if (Object* o = child("FriendCodeText")) FriendCodeTextUI = o->GetRef<Text>();
        return;
    }
    FriendEnterBoxBody = FindText("FriendEnterBoxBody");
    if (Image* add = GetTexture("FriendAdd")) FriendAdd = add->object()->ref();
    FriendCodeText = FindText("FriendCodeText");
}

// Every button whose name begins with "Friend".
void Menus::FriendsWasPressed(const std::string& Name) {
    if (Name == "FriendCodeBox") EnteringFriendCode();
    else if (Name == "FriendAdd") AddFriend();
    else if (Name == "FriendEmailCode") FriendEmailCode();
}

// The on-screen keyboard on the code box: six letters or digits (old UI; the new UI's box is
// a text field of its own).
void Menus::EnteringFriendCode() {
    if (NewUI) return;
    StartRoutine("KeyboardEntry", KeyboardEntry(FriendCodeText, kCodeLength, &Menus::KeyboardLetNum));
}

void Menus::AddFriend() {
    const Ref<Text>& box = NewUI ? FriendCodeTextUI : FriendCodeText;
    const Ref<Text>& status = NewUI ? FriendEnterBoxBodyUI : FriendEnterBoxBody;
    const std::string code = Unicode::ToUpper(box ? box->text : std::string());
    if (Unicode::Length(code) != kCodeLength) {
        SetStatus(status, Loc::L("LengthWarning_1") + " 6 " + Loc::L("LengthWarning_2"));
        return;
    }
    SetStatus(status, Loc::L("Adding") + "...");
    if (NewUI) {
        if (FriendAddUI) FriendAddUI->interactable = false;
    } else if (FriendAdd) {
        FriendAdd->SetActive(false);
    }
    // The code goes out escaped: whatever a text field let through stays one query value.
    const std::string script =
        GameScriptPath(fmt::format("friends.php?tag={}&code={}&vcode={}", protocol::EscapeURL(Settings::DeviceID),
                               protocol::EscapeURL(code),
                               protocol::VcodeText(protocol::FriendVcodeFor(Settings::DeviceID, code))));
    StopRoutine("AddFriend");
    StartRoutine("AddFriend", CallScript(
                                  script, [this](const std::vector<std::string>& m) { FriendCompleted(m); },
                                  [this] { FriendError(); }));
}

// The server's answer: 1 added, 2 no such code, 3 already friends, 4 refused; anything else
// leaves the status line as it is.
void Menus::FriendCompleted(const std::vector<std::string>& Message) {
    const Ref<Text>& status = NewUI ? FriendEnterBoxBodyUI : FriendEnterBoxBody;
    const std::string answer = Message.empty() ? std::string() : Message[0];
    if (answer == "1") {
        SetStatus(status, Loc::L("Added"));
        // Field 1 names the friend, escaped; the game reads it and shows nothing of it.
        if (Message.size() > 1) (void)protocol::UnescapeURLOr(Message[1]);
        Score("friends");
        SendMessageTo(object(), "AddFriends", Saver::GetInt("friends"), Receiver::Optional);
        Saver::Save();
    } else if (answer == "2" || answer == "4") {
        SetStatus(status, Loc::L("NoCode"));
    } else if (answer == "3") {
        SetStatus(status, Loc::L("AlreadyFriends"));
    } else {
        Log::Warning("Friend code answer, field 0: not an answer the game knows");
    }
    if (NewUI) {
        if (FriendAddUI) FriendAddUI->interactable = true;
    } else if (FriendAdd) {
        FriendAdd->SetActive(true);
    }
}

// No answer in time or no connection: the code stays in the box for another try.
void Menus::FriendError() {
    SetStatus(NewUI ? FriendEnterBoxBodyUI : FriendEnterBoxBody, Loc::L("TryLater"));
    if (NewUI) {
        if (FriendAddUI) FriendAddUI->interactable = true;
    } else if (FriendAdd) {
        FriendAdd->SetActive(true);
    }
}

// The invitation: the player's code in an e-mail with the download links below it.
void Menus::FriendEmailCode() {
    const std::string body = Loc::L("FriendBody_1") + " " + App::Name + ": " +
                             engine::text::StripControl(Saver::Get("code")) + "\n\n" + Loc::L("FriendLast");
    SendEmail(Loc::L("FriendSubject"), body, true);
}
