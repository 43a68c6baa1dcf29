// Touch tracking and button dispatch: the per-frame poll that turns the platform's touches
// into highlighted buttons, presses, scroll drags and by-name messages, the taking of touches
// that game modules share, and the routing of the framework's own buttons.
#include <algorithm>
#include <cmath>
#include <string>

#include "framework/menus.h"
#include "framework/settings.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/text.h"
#include "platform/time.h"

using namespace engine;

namespace {
// Must differ from the platform's finger ids and must not be negative: -1 marks a taken touch, and
// RemoveTouch refuses any id below zero.
constexpr int kMouseFinger = 999;
// The limit counts the scroll as well, so a finger over a scroll is tested for at most nine
// buttons.
constexpr size_t kMaxCandidates = 10;
// The values have to match the platform's own phases, since CheckButtons casts those straight to a
// number and compares it with these.
enum Phase { kBegan = 0, kMoved = 1, kStationary = 2, kEnded = 3, kCanceled = 4 };
}  // namespace

// ---- taking touches ----

bool Menus::RemoveTouch(const CustomTouch& t) {
    // Touches from TouchesAll can be taken any number of times: the answer is true and nothing is
    // marked. Modules reading that list therefore also see touches a widget has claimed.
    if (t.TouchesAllMember) return true;
    if (t.fingerId < 0) return false;
    // The record is found by id because callers usually hold a copy. Taking sets the id in the
    // list to -1, so a second module that still holds an older copy finds no match and gets false.
    for (CustomTouch& c : Touches)
        if (c.fingerId == t.fingerId) {
            c.fingerId = -1;
            return true;
        }
    return false;
}
// These four test and take in one step. The phase is compared first, so asking for the wrong phase
// leaves the touch for others. A touch from Touches answers true to one caller per poll, as the
// list is rebuilt each time.
bool Menus::Began(const CustomTouch& t) { return t.phase == kBegan && RemoveTouch(t); }
bool Menus::Moved(const CustomTouch& t) { return t.phase == kMoved && RemoveTouch(t); }
bool Menus::Stationary(const CustomTouch& t) { return t.phase == kStationary && RemoveTouch(t); }
bool Menus::Ended(const CustomTouch& t) { return t.phase == kEnded && RemoveTouch(t); }

// ---- the poll ----

void Menus::CheckButtons() {
    if (Input::BackKeyPressed()) {
        if (IsPublishingProject && PublishingCaptureBackButton)
            object()->SendMessage("PublishingBackButton", {}, Receiver::Optional);
        else
            Device::Quit();
    }

    Touches.clear();
    for (const Touch& p : Input::Touches())
        Touches.push_back({p.fingerId, p.position, int32_t(p.phase), p.deltaPosition, p.deltaTime, false});
    // The mouse stands in for one more finger while its button is held (and on the frame it
    // is let go), so the desktop and the headless runtime can press buttons with it.
    if (UseMouseRecord && Input::MousePresent() && (Input::MouseButton() || Input::MouseButtonUp())) {
        Vec2 pos = Input::MousePosition();
        Vec2 delta = pos - MousePositionLastFrame;
        // A press is tested first, then a lift, and only then movement. Held at (100, 200) last
        // frame and at (110, 200) now, the mouse gives a delta of (10, 0) and the phase kMoved.
        int32_t phase = Input::MouseButtonDown() ? kBegan
                        : Input::MouseButtonUp() ? kEnded
                        : (delta.x != 0 || delta.y != 0) ? kMoved
                                                         : kStationary;
        // The way the mouse came with its button up is not part of a drag, so a press starts with
        // no movement.
        if (phase == kBegan) delta = {};
        Touches.push_back({kMouseFinger, pos, phase, delta, Time::DeltaTime(), false});
    }
    // Recorded on every poll, also with the button up, so that the next delta covers one frame
    // only.
    MousePositionLastFrame = Input::MousePosition();

    if (NewUI) {
        // Copied before the widgets claim anything, so TouchesAll keeps the valid ids that Touches
        // is about to lose.
        TouchesAll = Touches;
        for (CustomTouch& c : TouchesAll) c.TouchesAllMember = true;
        std::vector<TouchObject> now(Touches.size());
        for (size_t i = 0; i < Touches.size(); ++i) {
            CustomTouch t = Touches[i];
            int32_t pointer = t.fingerId == kMouseFinger ? -1 : t.fingerId;
            bool over = UI::IsPointerOverWidget(t.position);
            now[i] = {pointer, over};
            // A lifted finger is judged by where it was on the previous poll: if it was over a
            // widget then, the lift belongs to the widget and is hidden from the game. In every
            // other phase the present position decides.
            if (t.phase == kEnded) {
                if (ActiveButtonsLastFrame) {
                    for (const TouchObject& last : *ActiveButtonsLastFrame)
                        if (last.TouchID == pointer) {
                            if (last.IsOverObject) RemoveTouch(t);
                            break;
                        }
                }
            } else if (over) {
                RemoveTouch(t);
            }
        }
        // Stored even when there are no touches, so an old finger cannot be matched later. The
        // return ends the poll for the new UI; the button and scroll handling below serves the
        // old-style menus only.
        ActiveButtonsLastFrame = std::move(now);
        return;
    }

    for (const CustomTouch& t : Touches)
        if (t.phase == kBegan && KeyboardIsOpen()) {
            // The finger that closes the keyboard is remembered, and the loop below swallows it
            // until it lifts or is cancelled. Otherwise the tap that dismisses the keyboard would
            // also press what lies under it.
            KeyboardDirtyTouch = t.fingerId;
            engine::Keyboard::Close();
        }
    if (IsFadingOut) {
        // Nothing answers while the screen darkens. The lift of a finger that holds a button
        // will not be seen, so the button lets go now, without a press.
        Touches.clear();
        if (TouchOnMenuButton >= 0 || HighlightedButton || ActiveScroll) ReleaseButton();
    }
    // A pressed name lasts until the next poll that gets this far. Begins and Trim read it, so
    // they are meant for use while a press is being handled.
    SelectedButton = "";
    if (Touches.empty()) return;

    for (size_t i = 0; i < Touches.size(); ++i) {
        CustomTouch t = Touches[i];  // a copy: taking the touch marks the list's record only
        // The test for a non-negative id is needed because -1 means both "no such finger" in
        // KeyboardDirtyTouch and "already taken" in a touch.
        if (t.fingerId == KeyboardDirtyTouch && t.fingerId >= 0) {
            RemoveTouch(t);
            if (t.phase == kEnded || t.phase == kCanceled) KeyboardDirtyTouch = -1;
            continue;
        }
        ReleasedTheButton = false;
        // One finger at a time owns the menu. Other fingers are skipped without being taken, so
        // the game can still use them, while the owner's touch is taken on every frame it is down.
        if (TouchOnMenuButton >= 0 && TouchOnMenuButton != t.fingerId) continue;
        if (t.fingerId == TouchOnMenuButton) RemoveTouch(t);

        // A resting finger brakes the scroll. At 60 frames a second the factor is 18 / 60, so 30%
        // of Inertia goes each frame, and a drag that pauses before the lift hardly glides.
        if (t.phase == kMoved && ActiveScroll) DragScroll(t);
        else if (t.phase == kStationary && ActiveScroll) Inertia -= Inertia * 18 * Time::DeltaTime();
        else if (t.phase == kBegan) HitTestAndGrab(t);

        if (t.phase == kEnded) {
            if (Object* held = HighlightedButton.get()) {
                // A press counts only if the finger lifts over the button it went down on. With A,
                // B and C all under the finger and B held, A gets ButtonWasUntouched, B is pressed
                // and the loop stops before C. Lifted over A alone, B is not pressed.
                for (size_t b = 0; b < Buttons.size(); ++b) {
                    Object* button = Buttons[b].get();
                    if (!button || !button->activeInHierarchy() || !CheckButtonTouch(button, int(b), t)) continue;
                    if (button == held) {
                        StartRoutine("ButtonPress", ButtonPress(HighlightedButton));
                        break;
                    }
                    object()->SendMessage("ButtonWasUntouched", button->name, Receiver::Optional);
                }
            }
            // The routine gets its own reference to the scroll, because ReleaseButton empties
            // ActiveScroll right after.
            if (ActiveScroll) StartRoutine("ScrollInertia", ScrollInertia(ActiveScroll));
            // ButtonPress sets the flag when it has let go itself. A lift beside the button, a
            // press the tutorial refuses and the end of a scroll leave it false, so the release
            // happens here.
            if (!ReleasedTheButton) ReleaseButton();
        } else if (t.phase == kCanceled && t.fingerId == TouchOnMenuButton) {
            // The platform took the finger away: let go of the button without a press.
            ReleaseButton();
        }
    }
}

// Grabs the topmost scroll or button under a finger that has just gone down.
void Menus::HitTestAndGrab(CustomTouch& t) {
    std::vector<Object*> candidates;
    int scrollIndex = -1;
    for (size_t i = 0; i < Scrolls.size(); ++i) {
        Object* sc = Scrolls[i].get();
        // At most one scroll is taken, and it goes in first, so it is always candidate 0. The
        // index -1 means that no touch zone applies.
        if (sc && sc->activeInHierarchy() && CheckButtonTouch(sc, -1, t)) {
            candidates.push_back(sc);
            scrollIndex = int(i);
            break;
        }
    }
    for (size_t i = 0; i < Buttons.size() && candidates.size() < kMaxCandidates; ++i) {
        Object* b = Buttons[i].get();
        if (b && b->activeInHierarchy() && CheckButtonTouch(b, int(i), t)) candidates.push_back(b);
    }
    if (candidates.empty()) return;

    // The highest sorting order wins and a tie goes to the earlier candidate, so a scroll beats a
    // button of its own order. With a scroll at 2 and buttons at 2 and 5, the button at 5 wins.
    // The first candidate sets the mark, which lets negative orders compare correctly; no canvas
    // counts as 0.
    size_t win = 0;
    int best = 0;
    for (size_t i = 0; i < candidates.size(); ++i) {
        Canvas* c = UI::CanvasOf(candidates[i]);
        int order = c ? c->sortingOrder : 0;
        if (i == 0 || order > best) {
            best = order;
            win = i;
        }
    }
    Object* winner = candidates[win];
    TouchOnMenuButton = t.fingerId;
    RemoveTouch(t);

    // Both tests are needed: without a scroll under the finger, candidate 0 is a button.
    if (win == 0 && scrollIndex >= 0) {
        ActiveScroll = winner->ref();
        ActiveScrollLimit = ScrollsLimitArray[size_t(scrollIndex)];
        CurrentScrollHorizontal = ScrollsDirection[size_t(scrollIndex)];
        // Catching a gliding scroll stops it. The glide reads the shared Inertia, limit and
        // direction, so one left running would move the old scroll by the new one's values.
        Inertia = 0;
        StopRoutine("ScrollInertia");
        return;
    }

    HighlightedButton = winner->ref();
    if (Image* img = winner->Get<Image>()) {
        // Colour and enabled state are saved before they change, for ReleaseButton to put back.
        // EXIT becomes slightly more opaque, DARK keeps its colour, and any other image turns dark
        // grey with its own alpha.
        HighlightedButtonOriginalColor = img->color;
        HighlightedButtonOriginalEnabled = img->enabled;
        if (winner->name == "EXIT") img->color.a += 0.1f;
        else if (winner->name != "DARK") img->color = {0.25f, 0.25f, 0.25f, img->color.a};
        img->enabled = true;  // a hidden hotspot shows while it is held
    }
    object()->SendMessage("ButtonWasTouched", winner->name, Receiver::Optional);
    if (!winner->children().empty()) {
        // Only the first child is looked at as the label; a text further down keeps its colour.
        Object* label = winner->children().front();
        if (Text* txt = label->Get<Text>()) {
            HighlightedText = label->ref();
            HighlightedTextOriginalColor = txt->color;
            txt->color = {0.25f, 0.25f, 0.25f, 0.5f};
        }
    }
    if (!TapSound.empty() && !MuteSounds && winner->name != "DARK" && EffectsSource)
        EffectsSource->PlayOneShot(TapSound, TapVolume);
}

// The image rectangle, enlarged by its touch-zone factors, against the touch position.
bool Menus::CheckButtonTouch(Object* image, int index, const CustomTouch& t) const {
    if (!image || !GUICamera) return false;
    // The touch is carried into the image's own space, so the image's position and scale are
    // already accounted for and the bounds below are plain local numbers.
    Vec3 world = GUICamera->ScreenToWorldPoint({t.position.x, t.position.y, 0});
    Vec3 local = image->transform.InverseTransformPoint(world);
    float w = image->rect.sizeDelta.x, h = image->rect.sizeDelta.y;
    Vec2 zone{1, 1};
    // Zones are matched to buttons by index, so ButtonsTouchZones must keep the order of Buttons.
    // A button without an entry uses its plain rectangle.
    if (index >= 0 && size_t(index) < ButtonsTouchZones.size()) zone = ButtonsTouchZones[size_t(index)];
    auto range = [](float pivot, float size, float& lo, float& hi) {
        if (pivot == 0.0f) lo = 0, hi = size;
        else if (pivot == 0.5f) lo = -size / 2, hi = size / 2;
        else lo = 0, hi = 0;
    };
    float x0, x1, y0, y1;
    range(image->rect.pivot.x, w, x0, x1);
    range(image->rect.pivot.y, h, y0, y1);
    // The factor scales the whole side, half of the growth at each end. A width of 100 with a
    // factor of 1.5 adds 25 left and right, so a centred image reaches from -75 to 75. A factor
    // below 1 shrinks the zone.
    float mx = (zone.x - 1) * w * 0.5f, my = (zone.y - 1) * h * 0.5f;
    return x0 - mx <= local.x && local.x <= x1 + mx && y0 - my <= local.y && local.y <= y1 + my;
}

// ---- press, release and scrolls ----

Routine Menus::ButtonPress(Ref<Object> button) {
    if (!button || !button->activeInHierarchy()) co_return;
    std::string name = button->name;
    // Set before the message goes out, because ButtonWasPressed routes by SelectedButton.
    SelectedButton = name;
    // While a tutorial names a button, other presses end here. An empty TutorialAllow lets all of
    // them through.
    if (IsTutorial && !TutorialAllow.empty() && name != TutorialAllow) co_return;
    if (IsTutorial && name == TutorialAllow) ++TutorialState;
    if (name == "EXIT") {
        // EXIT closes the menu it sits in and sends no ButtonWasPressed. The reference is held
        // across the wait, since the parent may be gone by the next frame; the second SetActive
        // hides the menu again if something showed it in between.
        Ref<Object> parent = button->parent() ? button->parent()->ref() : Ref<Object>{};
        if (parent) parent->SetActive(false);
        co_await NextFrame();
        if (parent) parent->SetActive(false);
        co_return;
    }
    // The button gets its own look back before the message, so a handler that recolours or hides
    // it is not overwritten by a later release.
    ReleasedTheButton = true;
    ReleaseButton();
    object()->SendMessage("ButtonWasPressed", name, Receiver::Required);
}

// Can be called with nothing held, as each reference is tested first. Inertia, the scroll limit
// and the direction stay untouched because ScrollInertia still needs them after the finger has
// gone.
void Menus::ReleaseButton() {
    TouchOnMenuButton = -1;
    if (Object* b = HighlightedButton.get()) {
        if (Image* img = b->Get<Image>()) {
            img->color = HighlightedButtonOriginalColor;
            img->enabled = HighlightedButtonOriginalEnabled;
        }
    }
    HighlightedButton.reset();
    if (Object* l = HighlightedText.get())
        if (Text* txt = l->Get<Text>()) txt->color = HighlightedTextOriginalColor;
    HighlightedText.reset();
    ActiveScroll.reset();
}

// Keeps a scroll between its start and its start plus its span of screens.
void Menus::ClampScroll(Object* scroll, Vec2 limit, bool horizontal) const {
    float s = GuiScale();
    float screen = float(horizontal ? Device::ScreenWidth() : Device::ScreenHeight());
    // limit.x is the start in pixels and limit.y the span in screens. A start of 0 and a span of 2
    // on a 1000 pixel screen allow 0 to 2000, times the GUI scale. A negative span runs the other
    // way, which is why the two ends are sorted.
    float a = limit.x * s, b = (limit.x + limit.y * screen) * s;
    Vec3 p = scroll->transform.position();
    float& v = horizontal ? p.x : p.y;
    v = Clamp(v, std::min(a, b), std::max(a, b));
    scroll->transform.SetPosition(p);
}

void Menus::DragScroll(const CustomTouch& t) {
    Object* scroll = ActiveScroll.get();
    float s = GuiScale();
    float d = CurrentScrollHorizontal ? t.delta.x : t.delta.y;
    Vec3 p = scroll->transform.position();
    (CurrentScrollHorizontal ? p.x : p.y) += d * s;
    scroll->transform.SetPosition(p);
    // Movement is divided by the screen's density, so the same flick of the hand counts alike on
    // coarse and fine screens. With a GUI scale of 1, 50 pixels at 300 DPI add 0.5. The frames of
    // a drag add up.
    Inertia += d / Settings::DPI * 3 / s;
    ClampScroll(scroll, ActiveScrollLimit, CurrentScrollHorizontal);
}

Routine Menus::ScrollInertia(Ref<Object> scroll) {
    while (true) {
        // Written as a negated comparison so that an Inertia that is not a number also ends the
        // glide. The scroll is tested on each frame because it can be destroyed while gliding.
        if (!(std::fabs(Inertia) > 0.02f) || !scroll) co_return;
        Vec3 p = scroll->transform.position();
        (CurrentScrollHorizontal ? p.x : p.y) += Inertia * Time::DeltaTime() * 30;
        scroll->transform.SetPosition(p);
        ClampScroll(scroll.get(), ActiveScrollLimit, CurrentScrollHorizontal);
        // At 60 frames a second about 6.7% is lost per frame, so a glide starting at 0.5 falls
        // below 0.02 after roughly 0.8 seconds.
        Inertia -= Inertia * 4 * Time::DeltaTime();
        co_await NextFrame();
    }
}

// ---- new-UI widgets ----

void Menus::ButtonWasPressedBroadcast(const std::string& Name) {
    SelectedButton = Name;
    // The sound comes before the tutorial check, so a button the tutorial refuses still clicks.
    if (!TapSound.empty() && !MuteSounds && EffectsSource) EffectsSource->PlayOneShot(TapSound, TapVolume);
    if (IsTutorial && !TutorialAllow.empty() && Name != TutorialAllow) return;
    if (IsTutorial && Name == TutorialAllow) ++TutorialState;
    object()->SendMessage("ButtonWasPressed", Name, Receiver::Optional);
}

void Menus::InputFieldChangedBroadcast(const std::string& Name) {
    object()->SendMessage("InputFieldChanged", Name, Receiver::Optional);
}

void Menus::SliderChangedBroadcast(const std::string& Name, float Value) {
    // Stored before the message, which carries only the slider's name; handlers read the value
    // from here.
    SliderChangedValue = Value;
    object()->SendMessage("SliderChanged", Name, Receiver::Optional);
}

// ---- routing of the framework's own buttons ----

void Menus::ButtonWasPressed(const std::string& Name) {
    // Begins looks at SelectedButton, not at Name, so whoever sends this message must set
    // SelectedButton first. The first match takes the press. "Popup" needs its own comparison
    // because Begins refuses a name equal to the prefix.
    if (Begins("Popup") || Name == "Popup") PopupWasPressed(Name);
    else if (CustomKeyboard && Begins("Keyboard")) KeyboardWasPressed(Name);
    else if (Begins("MORE")) MoreWasPressed(Name);
    else if (Begins("Leaderboards")) LeaderboardsWasPressed(Name);
    else if (Begins("Login")) LoginWasPressed(Name);
    else if (Begins("Friend")) FriendsWasPressed(Name);
    else if (Begins("GameOver")) RematchWasPressed(Name);
    else if (Name == "PlayLive" || Begins("Live")) LiveWasPressed(Name);
}

bool Menus::Begins(const std::string& Name) { return Begins(Name, SelectedButton); }

bool Menus::Begins(const std::string& Name, const std::string& BeginningString) {
    // The text must be longer than the prefix: "Popup2" begins with "Popup", but "Popup" itself
    // does not.
    return BeginningString.size() > Name.size() && BeginningString.compare(0, Name.size(), Name) == 0;
}

// The number that ends the selected button's name: its last two characters, or its last one.
int32_t Menus::Trim() { return engine::text::TrailingNumber(SelectedButton, 0); }

void Menus::AddButtonListener(Button* b, std::function<void(int)> f, int i) {
    // The function and the number are captured by value, because the listener runs long after this
    // call has returned.
    if (b) b->AddListener([f, i] { f(i); });
}

// The widget layer has no separate pointer-down and pointer-enter events: a click is the
// nearest it reports, so both listeners fire on the object's button.
void Menus::AddOnPointerDownListener(Object* o, std::function<void(int)> f, int i) {
    Button* b = o ? o->Get<Button>() : nullptr;
    // An object without a button gets one here. A null object leaves b null, and AddButtonListener
    // then does nothing.
    if (!b && o) b = o->Add<Button>();
    AddButtonListener(b, std::move(f), i);
}
void Menus::AddOnPointerEnterListener(Object* o, std::function<void(int)> f, int i) {
    AddOnPointerDownListener(o, std::move(f), i);
}
