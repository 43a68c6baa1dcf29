// The fade overlay above every menu, the sound-effects player, the stored mute switches and
// the volume ramps the game uses to cross-fade its music and crowd.
#include "career/saver.h"
#include "framework/menus.h"
#include "platform/engine.h"
#include "platform/time.h"

using namespace engine;

// Creates the opaque overlay as the last child of the menu root, so it draws over everything.
void Menus::InitializeFade() {
    // The new UI's root is used when it exists, otherwise GUI. The overlay starts opaque black, so
    // the screen stays covered until a first fade to 0.
    Object* root = NewUI ? NewUI.get() : GUI.get();
    Object* fade = Engine::CreateObject("Fade", root);
    fade->layer = 5;  // the interface layer
    fade->hasRect = true;
    fade->Add<Image>()->color = {0, 0, 0, 1};
    fade->Add<Button>();  // taps on the overlay go nowhere else
    fade->Add<CanvasGroup>();
    fade->transform.localScale = {1, 1, 1};
    fade->transform.localRotation = Quat{};
    if (NewUI) {
        fade->transform.localPosition = {0, 0, float(NewUIFadeDepth)};
    } else {
        fade->transform.localPosition = {0, 0, 0};
        // Without the new UI's depth, a canvas of its own puts the overlay at FadeDepth; the
        // parent's screen mode and camera are copied so both canvases draw into the same view.
        Canvas* own = fade->Add<Canvas>();
        own->sortingOrder = FadeDepth;
        if (Canvas* parent = GUI->Get<Canvas>()) {
            own->screenSpace = parent->screenSpace;
            own->cameraName = parent->cameraName;
        }
    }
    // Anchors in opposite corners and a zero size stretch the overlay over its whole parent at any
    // resolution.
    fade->rect.anchorMin = {0, 0};
    fade->rect.anchorMax = {1, 1};
    fade->rect.sizeDelta = {0, 0};
    fade->rect.anchoredPosition = {0, 0};
    FadeMenu = fade->ref();
    FadeImage = fade->GetRef<Image>();
    FadeCanvasGroup = fade->GetRef<CanvasGroup>();
    if (NewUI) ApplySafeAreaToRootChildren();
}

void Menus::InitializeAudio() {
    AudioSource* added = object()->Add<AudioSource>();
    // Add returns a raw pointer, while the Ref is built from the shared pointer held by the
    // object, so the new source is looked up among the components.
    for (auto& c : object()->components())
        if (c.get() == added) EffectsSource = Ref<AudioSource>(std::static_pointer_cast<AudioSource>(c));
    Mute = Saver::GetBoolean("Mute");
    if (Mute) Audio::SetMasterVolume(0);
}

// ---- the fade family ----

Routine Menus::Fade(float TargetAlpha) { return FadeColor(TargetAlpha, Color{0, 0, 0, 1}, 0.4f); }
Routine Menus::Fade(float TargetAlpha, float Speed) { return FadeColor(TargetAlpha, Color{0, 0, 0, 1}, Speed); }
Routine Menus::FadeLight(float TargetAlpha) { return FadeColor(TargetAlpha, Color{1, 1, 1, 1}, 0.4f); }
Routine Menus::FadeLight(float TargetAlpha, float Speed) { return FadeColor(TargetAlpha, Color{1, 1, 1, 1}, Speed); }
Routine Menus::FadeColor(float TargetAlpha, Color Col) { return FadeColor(TargetAlpha, Col, 0.4f); }

// Sets the overlay's colour and speed, replaces a running fade, and waits for the new one.
Routine Menus::FadeColor(float TargetAlpha, Color Col, float Speed) {
    // The current opacity is kept, so a fade that replaces a running one goes on from where the
    // overlay stands.
    if (FadeImage) FadeImage->color = {Col.r, Col.g, Col.b, FadeImage->color.a};
    FadeSpeed = Speed;
    StopRoutine("FadeInOut");
    RoutineRef run = StartRoutine("FadeInOut", FadeInOut(TargetAlpha));
    co_await run;
}

// Runs the overlay's opacity to twice the target at twice the speed, so a fade to 1 holds
// the covered screen as long as it took to cover it.
Routine Menus::FadeInOut(float TargetAlpha) {
    if (!FadeImage) co_return;
    if (NewUI && FadeCanvasGroup) FadeCanvasGroup->blocksRaycasts = !FirstFade;
    // With target 1 and speed 0.4 this gives 2 and 0.8 per second: from clear, the screen is
    // covered after 1.25 seconds and held for another 1.25. FadeColor sets FadeSpeed afresh before
    // each run, so the doubling does not pile up.
    float target = TargetAlpha * 2;
    FadeSpeed *= 2;
    float c = FadeImage->color.a;
    FadeImage->enabled = true;
    if (target > c) {
        IsFadingOut = true;
        if (FadeCanvasGroup) FadeCanvasGroup->blocksRaycasts = true;
    }
    while (target < c) {
        // The count runs in c and only the clamped value reaches the image; read back from the
        // image, it would stop at 1 and miss a target of 2.
        c -= FadeSpeed * Time::DeltaTime();
        if (FadeImage) FadeImage->color.a = Clamp01(c);
        co_await NextFrame();
    }
    while (c < target) {
        c += FadeSpeed * Time::DeltaTime();
        if (FadeImage) FadeImage->color.a = Clamp01(c);
        co_await NextFrame();
    }
    // An invisible overlay is switched off, and the next fade enables it again.
    if (TargetAlpha == 0 && FadeImage) FadeImage->enabled = false;
    IsFadingOut = false;
    if (FadeCanvasGroup) FadeCanvasGroup->blocksRaycasts = false;
}

// ---- switches ----

void Menus::MuteAudio(bool ShouldMute) {
    Mute = ShouldMute;
    Saver::Set("Mute", ShouldMute);
    Saver::Save();
    Audio::SetMasterVolume(ShouldMute ? 0.0f : 1.0f);
}

// Compares with the stored value, so an unchanged switch costs no save. Sounds already playing go
// on, because PlaySound reads MuteSounds only when it starts one.
void Menus::ToggleSounds(bool ShouldMute) {
    MuteSounds = Saver::GetBoolean("MuteSounds");
    if (MuteSounds == ShouldMute) return;
    MuteSounds = ShouldMute;
    Saver::Set("MuteSounds", ShouldMute);
    Saver::Save();
}
void Menus::ToggleSounds() { ToggleSounds(!MuteSounds); }

void Menus::ToggleMusic(bool ShouldMute) {
    MuteMusic = Saver::GetBoolean("MuteMusic");
    if (MuteMusic == ShouldMute) return;
    MuteMusic = ShouldMute;
    Saver::Set("MuteMusic", ShouldMute);
    Saver::Save();
}
void Menus::ToggleMusic() { ToggleMusic(!MuteMusic); }

void Menus::PlaySound(AudioSource* TheSource) {
    if (TheSource && !MuteSounds) TheSource->Play();
}

// ---- volume ramps ----

Routine Menus::FadeAudio(Ref<AudioSource> TheSource, float TargetVolume, float TheSpeed, bool DestroyAfterFadeout) {
    // The source can vanish while the ramp waits for a frame, hence the same test again after each
    // wait.
    if (!TheSource) co_return;
    if (TargetVolume != 0) TheSource->Play();
    float v = TheSource->volume;
    if (v < TargetVolume) {
        while (v < TargetVolume) {
            if (!TheSource) co_return;
            // TheSpeed is volume per second: from 0.2 to 0.8 at 0.5 takes 1.2 seconds.
            v += Time::DeltaTime() * TheSpeed;
            TheSource->volume = v;
            co_await NextFrame();
        }
    } else if (v > TargetVolume) {
        while (v > TargetVolume) {
            if (!TheSource) co_return;
            v -= Time::DeltaTime() * TheSpeed;
            TheSource->volume = v;
            co_await NextFrame();
        }
    }
    if (!TheSource) co_return;
    // The last step usually overshoots, so the exact target is set here.
    TheSource->volume = TargetVolume;
    if (TargetVolume == 0) {
        TheSource->Stop();
        // Only the component goes, its object stays; with a target other than 0 the flag has no
        // effect.
        if (DestroyAfterFadeout) TheSource->object()->RemoveComponent(TheSource.get());
    }
}

Routine Menus::FadeAudio(Ref<AudioSource> TheSource, float TargetVolume, float TheSpeed) {
    return FadeAudio(std::move(TheSource), TargetVolume, TheSpeed, false);
}

Routine Menus::FadeAudio(FadeAudioParams Params) {
    return FadeAudio(Params.Source, Params.Volume, Params.Speed, Params.DestroyAfterFade);
}

void Menus::FadeAudioAsync(Ref<AudioSource> TheSource, float TargetVolume, float TheSpeed, bool DestroyAfterFadeout) {
    // The braces fill the fields by position, so their order in FadeAudioParams matters. The
    // caller gets no routine to wait for.
    FadeAudioParams p{std::move(TheSource), TargetVolume, TheSpeed, DestroyAfterFadeout};
    object()->SendMessage("FadeAudio", Record::Of(p), Receiver::Required);
}
