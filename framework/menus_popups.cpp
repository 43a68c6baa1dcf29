// Popups and the loading overlay. Old UI: one popup menu of the tree with four button
// groups, pressed buttons routed by the popup's instance name. New UI: a widget panel with a
// background button and two buttons that call the caller's callback.
#include <cmath>

#include "framework/loc.h"
#include "framework/menus.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/time.h"
#include "platform/unicode.h"

using namespace engine;

namespace {
std::string Up(const std::string& s) { return Unicode::ToUpper(s); }
// Looked up at each call, so the label follows the language in force when the popup opens.
std::string Yes() { return Up(Loc::L("Yes")); }
std::string No() { return Up(Loc::L("No")); }
// The answer of a message box that asks nothing: present, so a tap on the background closes
// the box, and empty, so the tap does nothing else.
Menus::Action NoAnswer() {
    return [] {};
}
// Missing parts are skipped, so callers need not test for each one.
void Show(const Ref<Object>& o, bool on) {
    if (o) o->SetActive(on);
}
// Turns a failed lookup into an empty Ref, which lets FindChild be nested directly in the call.
template <class T>
Ref<T> RefOf(Object* o) {
    return o ? o->GetRef<T>() : Ref<T>{};
}
}  // namespace

// Finds the popup's parts by name (after the menu index exists).
void Menus::InitializePopup() {
    Object* popup = RootChild("Popup");
    PopupMenu = popup ? popup->ref() : Ref<Object>{};
    // The old UI finds most parts by name and stops here; the new UI finds them by path below the
    // popup. A part that is not found stays an empty Ref, which the code that shows the popup
    // tests for.
    if (!NewUI) {
        PopupImage = FindImage("PopupImage");
        PopupHeadText = FindText("PopupHeadText");
        PopupText = FindText("PopupText");
        Popup1Text = FindText("Popup1Text");
        PopupTwo1Text = FindText("PopupTwo1Text");
        PopupTwo2Text = FindText("PopupTwo2Text");
        Object* share = popup ? FindActiveOrInactive(popup, "PopupShare") : nullptr;
        PopupShareHolder = share ? share->ref() : Ref<Object>{};
        return;
    }
    if (!popup) return;
    // The popup's root is itself the background button, so a tap beside the two buttons lands on
    // it.
    PopupExitButton = popup->GetRef<Button>();
    auto at = [&](const char* path) { Object* o = popup->FindChild(path); return o ? o->ref() : Ref<Object>{}; };
    PopupButton1 = at("PopupButtons/PopupTwo1");
    PopupButton2 = at("PopupButtons/PopupTwo2");
    PopupButtonIcon = at("PopupButtons/PopupTwo1/PopupButtonIcon");
    PopupButton1Text = RefOf<Text>(popup->FindChild("PopupButtons/PopupTwo1/PopupButton1Text"));
    PopupButton2Text = RefOf<Text>(popup->FindChild("PopupButtons/PopupTwo2/PopupButton2Text"));
    PopupUIText = RefOf<Text>(popup->FindChild("PopupImage/PopupText"));
    PopupUIHeadText = RefOf<Text>(popup->FindChild("PopupImage/PopupHeadText"));
}

// ---- one-button and two-button overloads ----

void Menus::Popup(const std::string& TheText) { SinglePopup("", TheText, NoAnswer(), 0); }
void Menus::Popup(const std::string& TheText, Action a) { SinglePopup("", TheText, std::move(a), 0); }
void Menus::Popup(const std::string& TheHead, const std::string& TheText) {
    // In the old UI this form goes to PlainPopup, which sets the old menu's texts and leaves the
    // instance name empty.
    if (NewUI) SinglePopup(TheHead, TheText, NoAnswer(), 0);
    else PlainPopup(TheHead, TheText);
}
void Menus::Popup(const std::string& TheText, float Delay) { SinglePopup("", TheText, NoAnswer(), Delay); }
void Menus::Popup(const std::string& TheText, Action a, float Delay) { SinglePopup("", TheText, std::move(a), Delay); }
void Menus::Popup(const std::string& TheHead, const std::string& TheText, float Delay) {
    SinglePopup(TheHead, TheText, NoAnswer(), Delay);
}
void Menus::Popup(const std::string& TheHead, const std::string& TheText, Action a, float Delay) {
    SinglePopup(TheHead, TheText, std::move(a), Delay);
}
// The callback gets true for the first button, here Yes, and false for the second.
void Menus::Popup(const std::string& TheText, Choice c) { TwoButtonPopup("", TheText, Yes(), No(), "", std::move(c), 0); }
void Menus::Popup(const std::string& TheText, Choice c, float Delay) {
    TwoButtonPopup("", TheText, Yes(), No(), "", std::move(c), Delay);
}
void Menus::Popup(const std::string& TheHead, const std::string& TheText, Choice c) {
    TwoButtonPopup(TheHead, TheText, Yes(), No(), "", std::move(c), 0);
}
void Menus::Popup(const std::string& TheHead, const std::string& TheText, Choice c, float Delay) {
    TwoButtonPopup(TheHead, TheText, Yes(), No(), "", std::move(c), Delay);
}
// Button0 is the answer true and Button1 the answer false, whatever their labels say.
void Menus::Popup(const std::string& TheText, const std::string& Button0, const std::string& Button1, Choice c) {
    TwoButtonPopup("", TheText, Button0, Button1, "", std::move(c), 0);
}
void Menus::Popup(const std::string& TheText, const std::string& Button0, const std::string& Button1, Choice c,
                  float Delay) {
    TwoButtonPopup("", TheText, Button0, Button1, "", std::move(c), Delay);
}
void Menus::Popup(const std::string& TheHead, const std::string& TheText, const std::string& Button0,
                  const std::string& Button1, Choice c) {
    TwoButtonPopup(TheHead, TheText, Button0, Button1, "", std::move(c), 0);
}
void Menus::Popup(const std::string& TheHead, const std::string& TheText, const std::string& Button0,
                  const std::string& Button1, Choice c, float Delay) {
    TwoButtonPopup(TheHead, TheText, Button0, Button1, "", std::move(c), Delay);
}
// Img is the picture for the icon on the first button. The forms without it pass an empty string,
// which hides the icon. The old UI does not use it.
void Menus::Popup(const std::string& TheHead, const std::string& TheText, const std::string& Button0,
                  const std::string& Button1, const std::string& Img, Choice c) {
    TwoButtonPopup(TheHead, TheText, Button0, Button1, Img, std::move(c), 0);
}
void Menus::Popup(const std::string& TheHead, const std::string& TheText, const std::string& Button0,
                  const std::string& Button1, const std::string& Img, Choice c, float Delay) {
    TwoButtonPopup(TheHead, TheText, Button0, Button1, Img, std::move(c), Delay);
}

// The new-UI popup with one answer: a tap on its background.
void Menus::SinglePopup(const std::string& TheHead, const std::string& TheText, Action a, float Delay) {
    Show(PopupButtonIcon, false);
    // The button is reused by each popup, so the previous caller's answer has to go first.
    if (PopupExitButton) PopupExitButton->onClick.clear();
    // Without a callback no listener is added and a tap leaves the popup open; NoAnswer exists for
    // callers that only want it to close.
    if (a && PopupExitButton) {
        PopupExitButton->AddListener([a] {
            // Hidden before the callback runs, so a popup opened by the callback is not hidden
            // along with this one.
            if (PopupMenu) PopupMenu->SetActive(false);
            a();
        });
    }
    PopupSingleCallback = a;
    Show(PopupMenu, true);
    // These may still be showing from an earlier two-button popup.
    Show(PopupButton1, false);
    Show(PopupButton2, false);
    // A wait left over from the previous popup would otherwise unlock this one too early: with 1
    // second left of an old delay, a new delay of 5 would end after 1.
    StopRoutine("PopupExitDelaySingle");
    // Development builds skip the delay, so testers need not wait.
    StartRoutine("PopupExitDelaySingle", PopupExitDelaySingle(Device::IsDevelopmentBuild() ? 0.0f : Delay));
    SetPopupTexts(TheHead, TheText);
}

// A layout without a headline text gets both in one line: "Error" and "Try later" become "Error.
// Try later". An empty headline adds no leading dot.
void Menus::SetPopupTexts(const std::string& TheHead, const std::string& TheText) {
    if (PopupUIHeadText) {
        PopupUIHeadText->text = TheHead;
        if (PopupUIText) PopupUIText->text = TheText;
    } else if (PopupUIText) {
        PopupUIText->text = TheHead.empty() ? TheText : TheHead + ". " + TheText;
    }
}

// Locks the background button for Delay seconds so that the popup is not tapped away at once. If
// the routine is stopped during the wait the button stays locked, so whoever stops it has to
// settle the button's state.
Routine Menus::PopupExitDelaySingle(float Delay) {
    Ref<Button> b = PopupExitButton;
    if (b) b->interactable = false;
    co_await Wait(Delay);
    if (b) b->interactable = true;
}

// The same lock for the two answer buttons. The Refs are fetched once and tested one by one, so a
// popup with only one of the buttons works too.
Routine Menus::PopupExitDelayMulti(float Delay) {
    Ref<Button> r1 = PopupButton1 ? PopupButton1->GetRef<Button>() : Ref<Button>{};
    Ref<Button> r2 = PopupButton2 ? PopupButton2->GetRef<Button>() : Ref<Button>{};
    if (r1) r1->interactable = false;
    if (r2) r2->interactable = false;
    co_await Wait(Delay);
    if (r1) r1->interactable = true;
    if (r2) r2->interactable = true;
}

void Menus::TwoButtonPopup(const std::string& TheHead, const std::string& TheText, const std::string& Button0,
                           const std::string& Button1, const std::string& Img, Choice c, float Delay) {
    if (!NewUI) {
        // In the old UI the texts are set here but Img, c and Delay are not used. The pressed
        // button arrives in PopupWasPressed, which goes by PopupInstance, so Popup2 sets that
        // field before it calls this method.
        PopupType = 2;
        ShoRec("PopupTwo");
        if (PopupTwo1Text) PopupTwo1Text->text = Up(Button0);
        if (PopupTwo2Text) PopupTwo2Text->text = Up(Button1);
        // The field is passed to ShowPopup, which stores it again, so the instance name set by the
        // caller survives.
        ShowPopup(TheHead, TheText, PopupInstance);
        return;
    }
    if (PopupButtonIcon) {
        if (Img.empty()) {
            PopupButtonIcon->SetActive(false);
        } else {
            PopupButtonIcon->SetActive(true);
            if (Image* icon = PopupButtonIcon->Get<Image>()) icon->picture = Img;
        }
    }
    Ref<Menus> self = SelfRef();
    // Ties one button to one answer. Old listeners are removed even when there is no callback, so
    // an earlier caller's answer cannot run.
    auto hook = [&](const Ref<Object>& button, bool answer) {
        Button* b = button ? button->Get<Button>() : nullptr;
        if (!b) return;
        b->onClick.clear();
        if (!c) return;
        // The listener outlives this call, so it keeps its own Ref to the button and a copy of the
        // callback.
        Ref<Object> who = button;
        b->AddListener([self, who, c, answer] {
            // The order matters: the popup is hidden first, the press is broadcast under the
            // button's name, and the answer comes last, so a popup opened by the callback stays
            // up.
            if (PopupMenu) PopupMenu->SetActive(false);
            if (self && who) self->ButtonWasPressedBroadcast(who->name);
            c(answer);
        });
    };
    hook(PopupButton1, true);
    hook(PopupButton2, false);
    Show(PopupMenu, true);
    if (PopupExitButton) PopupExitButton->interactable = false;  // the background does not close it
    // A one-button popup may still be waiting to unlock the background. Its routine would switch
    // the button on again after its delay and undo the line above.
    StopRoutine("PopupExitDelaySingle");
    Show(PopupButton1, true);
    Show(PopupButton2, true);
    if (PopupButton1Text) PopupButton1Text->text = Up(Button0);
    if (PopupButton2Text) PopupButton2Text->text = Up(Button1);
    if (Delay > 0) {
        // Restarted rather than left running, so the buttons unlock by this popup's delay and not
        // by an earlier one's.
        StopRoutine("PopupExitDelayMulti");
        StartRoutine("PopupExitDelayMulti", PopupExitDelayMulti(Delay));
    }
    SetPopupTexts(TheHead, TheText);
}

// ---- old-UI popups with an instance name ----

void Menus::PlainPopup(const std::string& TheHead, const std::string& TheText) {
    // Type 0 goes with the PopupZero group. The empty instance name matches none of the names
    // PopupWasPressed acts on.
    PopupType = 0;
    ShoRec("PopupZero");
    ShowPopup(TheHead, TheText, "");
}

void Menus::Popup1(const std::string& TheHeadText, const std::string& TheText, const std::string& Instance,
                   const std::string& ButtonOne) {
    if (NewUI) {
        Log::Error("Popup1() not supported in new UI system");
        return;
    }
    // The type has to be set before ShowPopup, which reads it to decide about the share buttons.
    PopupType = 1;
    ShoRec("PopupOne");
    if (Popup1Text) Popup1Text->text = Up(ButtonOne);
    ShowPopup(TheHeadText, TheText, Instance);
}

void Menus::Popup2(const std::string& TheHeadText, const std::string& TheText, const std::string& Instance) {
    if (NewUI) {
        Log::Error("Popup2() not supported in new UI system");
        return;
    }
    // Set before the call, because TwoButtonPopup takes the instance from this field and not from
    // a parameter. The callback does nothing, as the press is handled by name in PopupWasPressed.
    PopupInstance = Instance;
    TwoButtonPopup(TheHeadText, TheText, Yes(), No(), "", [](bool) {}, 0);
}

void Menus::Popup2(const std::string& TheHeadText, const std::string& TheText, const std::string& Instance,
                   const std::string& ButtonOne, const std::string& ButtonTwo) {
    if (NewUI) {
        Log::Error("Popup2() not supported in new UI system");
        return;
    }
    PopupInstance = Instance;
    TwoButtonPopup(TheHeadText, TheText, ButtonOne, ButtonTwo, "", [](bool) {}, 0);
}

void Menus::PopupShare(const std::string& TheHeadText, const std::string& TheText, const std::string& Instance) {
    if (NewUI) {
        Log::Error("PopupShare() not supported in new UI system");
        return;
    }
    // Type 3 is the one value for which ShowPopup leaves PopupShareHolder as it is; it hides the
    // holder for the others.
    PopupType = 3;
    ShoRec("PopupShare");
    ShowPopup(TheHeadText, TheText, Instance);
}

void Menus::ShowPopup(const std::string& TheHeadText, const std::string& TheText, const std::string& Instance,
                      bool DontBreakText) {
    // Common end of the old-UI popups. Callers have already set PopupType and picked the button
    // group; this stores the instance, shows the menu and fills the texts.
    if (NewUI) return;
    if (PopupType != 3) Show(PopupShareHolder, false);
    PopupInstance = Instance;
    // Lines are broken before the text is turned to upper case. DontBreakText keeps the caller's
    // own line breaks.
    std::string text = DontBreakText ? TheText : BreakText(TheText, PopupBreakLength);
    Sho("Popup");
    if (PopupHeadText) PopupHeadText->text = Up(TheHeadText);
    if (PopupText) PopupText->text = Up(text);
    // Plays only if a sound is named, effects are not muted and the effects source exists.
    if (!BackSound.empty() && !MuteSounds && EffectsSource) EffectsSource->PlayOneShot(BackSound, BackVolume);
}

// Handles a press in an old-UI popup. Only PopupTwo1 does more than close, and only for two
// instance names; the other listed buttons just hide the popup, and unknown names are ignored.
void Menus::PopupWasPressed(const std::string& Name) {
    if (NewUI) return;
    if (Name == "PopupTwo1") {
        // The store message goes out while the popup is still up; hiding follows for every
        // instance.
        if (PopupInstance == "UnlockNotEnough") object()->SendMessage("ShowStore", {}, Receiver::Required);
        else if (PopupInstance == "Rate") Rate();
        HidRec("Popup");
    } else if (Name == "PopupTwo2" || Name == "Popup1" || Name == "PopupShareFacebook" || Name == "PopupShareTwitter") {
        HidRec("Popup");
    }
}

void Menus::NotLoggedInToSocialPopup() {
    std::string text = std::string("Please log in to ") + (OnGoogleStorefront() ? "Game Services" : "");
    if (NewUI) Popup(text);
    else PlainPopup(Loc::L("Error"), text);
}

// ---- loading overlay ----

void Menus::InitializeLoading() {
    if (!MenuParentExists("Loading")) return;
    Object* loading = RootChild("Loading");
    // If the root has no such child, the whole tree is searched, inactive objects included.
    if (!loading) loading = FindActiveOrInactive(NewUI ? NewUI.get() : GUI.get(), "Loading");
    if (!loading) return;
    LoadingMenu = loading->ref();
    if (!NewUI) {
        LoadingWheel = FindImage("LoadingWheel");
        LoadingText = FindText("LoadingText");
        LoadingMatchText = FindText("LoadingMatchText");
        Object* ex = loading->FindChild("EXIT");
        Object* dk = loading->FindChild("DARK");
        LoadingExitButton = ex ? ex->ref() : Ref<Object>{};
        LoadingDarkButton = dk ? dk->ref() : Ref<Object>{};
        return;
    }
    LoadingTextUI = RefOf<Text>(loading->FindChild("LoadingText"));
    LoadingMatchTextUI = RefOf<Text>(loading->FindChild("LoadingMatchText"));
    // Button and image sit on the overlay's root, so switching them changes the whole background
    // and not a single part.
    LoadingButton = loading->GetRef<Button>();
    LoadingImage = loading->GetRef<Image>();
}

void Menus::Loading(const std::string& TheText) {
    if (NewUI) {
        // The overlay is shared by the three kinds of loading, so each of them sets both switches
        // and does not rely on what the last one left. This one neither darkens the screen nor
        // takes a tap.
        if (LoadingButton) LoadingButton->interactable = false;
        if (LoadingImage) LoadingImage->enabled = false;
    } else {
        Show(LoadingExitButton, false);
        Show(LoadingDarkButton, false);
    }
    StartLoading(TheText);
}

void Menus::LoadingDark(const std::string& TheText) {
    if (NewUI) {
        if (LoadingButton) LoadingButton->interactable = false;
        // Darkens the screen but gives no way out: the image is on while the button stays off.
        if (LoadingImage) LoadingImage->enabled = true;
    } else {
        Show(LoadingExitButton, false);
        Show(LoadingDarkButton, true);
    }
    StartLoading(TheText);
}

void Menus::LoadingExit(const std::string& TheText) {
    if (NewUI) {
        // The one kind the player can tap: in the new UI the darkened background becomes a working
        // button, in the old UI the EXIT object is shown instead of DARK.
        if (LoadingButton) LoadingButton->interactable = true;
        if (LoadingImage) LoadingImage->enabled = true;
    } else {
        Show(LoadingExitButton, true);
        Show(LoadingDarkButton, false);
    }
    StartLoading(TheText);
}

// The new UI has no old-style parts; there the match text form behaves as the plain one
// with the match text set on the new-UI text.
void Menus::LoadingExit(const std::string& TheText, const std::string& MatchText) {
    if (NewUI) {
        LoadingExit(TheText);
        // Has to come after the call above, because StartLoading empties the match text.
        if (LoadingMatchTextUI) LoadingMatchTextUI->text = Up(MatchText);
        return;
    }
    Show(LoadingExitButton, true);
    Show(LoadingDarkButton, false);
    if (LoadingText) LoadingText->text = Up(TheText);
    if (LoadingMatchText) LoadingMatchText->text = Up(MatchText);
    StartRoutine("CycleWheel", CycleWheel());
}

// Sets the texts before CycleWheel shows the overlay, and clears the match text so that one from
// an earlier loading does not reappear.
void Menus::StartLoading(const std::string& TheText) {
    Ref<Text> text = NewUI ? LoadingTextUI : LoadingText;
    Ref<Text> match = NewUI ? LoadingMatchTextUI : LoadingMatchText;
    if (text) text->text = Up(TheText);
    if (match) match->text = "";
    StartRoutine("CycleWheel", CycleWheel());
}

// Changes the text of an overlay that is already up. Unlike the match text given to LoadingExit,
// it is shown as passed, without upper case.
void Menus::LoadingMatchTextSet(const std::string& TheText) {
    Ref<Text> match = NewUI ? LoadingMatchTextUI : LoadingMatchText;
    if (match) match->text = TheText;
}

// Pulses the wheel and the texts while the overlay is up.
Routine Menus::CycleWheel() {
    // Showing the overlay is part of the routine, since the loop below runs only while it is
    // active. Hiding the overlay is what ends the pulse; if there is no LoadingMenu, the loop does
    // not start.
    Show(LoadingMenu, true);
    float counter = 0;
    while (LoadingMenu && LoadingMenu->activeInHierarchy()) {
        counter += Time::DeltaTime() * 4;
        // The sine moves a between 0.25 and 0.75. At four radians per second one pulse takes about
        // 1.57 seconds, whatever the frame rate.
        float a = std::sin(counter) * 0.25f + 0.5f;
        Ref<Text> text = NewUI ? LoadingTextUI : LoadingText;
        Ref<Text> match = NewUI ? LoadingMatchTextUI : LoadingMatchText;
        if (!NewUI) {
            if (LoadingWheel) LoadingWheel->color = {a, a, a, 0.5f};
            // The old text is kept 0.3 brighter than the wheel, and opacity stays fixed, so only
            // the brightness pulses.
            if (text) text->color = {a + 0.3f, a + 0.3f, a + 0.3f, 0.75f};
        } else if (text) {
            text->color = {a, a, a, 1};
        }
        // The match text copies the main text's colour, so both pulse in step; without a main text
        // it keeps its own.
        if (match && text) match->color = text->color;
        co_await NextFrame();
    }
}
