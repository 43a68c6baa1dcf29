// The launch server check: a build that requires the server holds the launch until the unlock
// check has brought a server time, with a popup that retries and, when the build allows it,
// lets the player go on offline. Otherwise the step is a pause of 1.5 seconds.
#include "framework/loc.h"
#include "launch/splash.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/unicode.h"
#include "platform/widgets.h"
#include "services/remotes.h"

using namespace engine;

void Splash::ChoosePlayOffline() { Remotes::PlayOffline = true; }

void Splash::ChooseReCheckConnection() {
    if (Remotes* remotes = Remotes::Instance()) {
        remotes->StopRoutine("CheckUnlocks");
        remotes->StartRoutine("CheckUnlocks", remotes->CheckUnlocks());
    }
    if (PopupMenu) PopupMenu->SetActive(false);
}

namespace {

void Label(Object* popup, const char* path, const std::string& text) {
    Object* o = popup->FindChild(path);
    if (Text* t = o ? o->Get<Text>() : nullptr) t->text = text;
}

}  // namespace

Routine Splash::InitializeServerCheck() {
    if (!RequireInternetCheckIn) {
        co_await Wait(1.5);
        co_return;
    }
    Object* ui = Engine::FindIncludingInactive("PopupUI");
    Object* popup = ui ? ui->FindChild("Popup") : nullptr;
    if (!popup) {
        Log::Error("Missing Splash Server UI");
        co_return;
    }
    PopupMenu = popup->ref();
    if (Button* b = popup->Get<Button>()) b->interactable = false;  // a tap on the background does nothing
    Object* offline = popup->FindChild("PopupButtons/PopupTwo1");
    Object* retry = popup->FindChild("PopupButtons/PopupTwo2");
    if (Button* b = offline ? offline->Get<Button>() : nullptr)
        b->AddListener([this] {
            if (PopupMenu) PopupMenu->SetActive(false);
            ChoosePlayOffline();
        });
    if (Button* b = retry ? retry->Get<Button>() : nullptr)
        b->AddListener([this] {
            if (PopupMenu) PopupMenu->SetActive(false);
            ChooseReCheckConnection();
        });
    Label(popup, "PopupButtons/PopupTwo1/PopupButton1Text", Unicode::ToUpper(Loc::L("PlayOffline")));
    Label(popup, "PopupButtons/PopupTwo2/PopupButton2Text", Unicode::ToUpper(Loc::L("TRY AGAIN")));
    Label(popup, "PopupImage/PopupText", Loc::L("Server Error"));
    if (!AllowOfflinePlay && offline) offline->SetActive(false);

    const Ref<Object> shown = popup->ref();
    for (;;) {
        if (Remotes::PlayOffline || Remotes::ServerTimeSynced) co_return;
        co_await Wait(0.5);
        while (!Remotes::FinishedCheckUnlocksProcess) co_await NextFrame();
        if (Remotes::ServerTimeSynced) co_return;
        if (!shown) co_return;
        shown->SetActive(true);
        while (shown && shown->activeSelf()) co_await NextFrame();
    }
}
