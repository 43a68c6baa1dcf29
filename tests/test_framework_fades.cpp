// The fade overlay, the mute switches and the volume ramps.
#include "framework_fixture.h"

#include "platform/time.h"

using namespace engine;

namespace {
// Each test starts a scene, launches a fade or ramp as a named routine, and advances scripted time
// to compare alpha or volume with rate times seconds. StartRoutine runs the routine up to its
// first wait, so flags and colours it sets can be checked before a frame has passed. Default fades
// move alpha by 0.8 a second, so the full range takes 1 / 0.8 = 1.25 seconds. The switch tests
// instead follow the mute flags through Saver, including its unsaved-changes flag.
class FadeTest : public FrameworkTest {
protected:
    Image* Overlay() { return M().FadeImage.get(); }
};
}  // namespace

TEST_F(FadeTest, OverlayStartsOpaqueOnTopAndLiftsInOneAndAQuarterSeconds) {
    Start(0);
    Object* fade = Obj("Fade");
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->parent(), Obj("GUI"));
    EXPECT_EQ(fade, Obj("GUI")->children().back());
    EXPECT_EQ(fade->Get<Canvas>()->sortingOrder, 300);
    EXPECT_EQ(Overlay()->color, Color(0, 0, 0, 1));
    M().StartRoutine("Fade", M().Fade(0));
    EXPECT_FALSE(M().IsFadingOut);  // lightening is not a fade-out
    // 1.2 seconds at 0.8 a second takes off 0.96, leaving about 0.04. The stepping happens in a
    // nested routine, "FadeInOut", which must still be running here.
    Run("seconds 1.2\n");
    EXPECT_GT(Overlay()->color.a, 0.0f);
    EXPECT_TRUE(M().IsRoutineRunning("FadeInOut"));
    Run("seconds 0.1\n");
    EXPECT_NEAR(Overlay()->color.a, 0.0f, 1e-4);  // within one step of 0, then switched off
    EXPECT_FALSE(Overlay()->enabled);
    EXPECT_FALSE(M().IsRoutineRunning("Fade"));
}

TEST_F(FadeTest, TargetAndSpeedAreDoubledSoHalfwayEndsOpaque) {
    Start(0);
    // The overlay starts opaque, so it is cleared first to give the darkening its whole range to
    // cover.
    Overlay()->color.a = 0;
    // The match start asks for "Fade" by name with 0.5.
    Obj("Camera")->SendMessage("Fade", 0.5f, Receiver::Required);
    EXPECT_TRUE(M().IsFadingOut);
    // 0.625 * 0.8 = 0.5, half of the doubled target. The other half needs 0.625 seconds more, so
    // the 0.7 below leaves a margin.
    Run("seconds 0.625\n");
    EXPECT_NEAR(Overlay()->color.a, 0.5f, 0.02f);
    Run("seconds 0.7\n");
    EXPECT_EQ(Overlay()->color.a, 1.0f);
    EXPECT_FALSE(M().IsFadingOut);
    // Only a fade that ends clear switches the image off; one that ends opaque has to stay drawn.
    EXPECT_TRUE(Overlay()->enabled);
    EXPECT_FLOAT_EQ(M().FadeSpeed, 0.8f);
}

TEST_F(FadeTest, ANewFadeReplacesTheRunningOneFromItsCurrentAlpha) {
    Start(0);
    Overlay()->color.a = 0;
    M().StartRoutine("Fade", M().Fade(1));
    Run("seconds 0.5\n");
    float mid = Overlay()->color.a;
    EXPECT_NEAR(mid, 0.4f, 0.02f);
    M().StartRoutine("Fade", M().Fade(0));
    EXPECT_TRUE(M().IsFadingOut);  // the stopped fade left it set until the new one ends
    // One frame is enough to tell that the old fade has stopped and that the new one starts from
    // the alpha reached, about 0.4, rather than from 1.
    Run("frames 1\n");
    EXPECT_LT(Overlay()->color.a, mid);
    Run("seconds 1\n");
    // One step is 0.8 / 60, about 0.0133, so a fade that ends within a step of 0 passes the 0.014
    // tolerance.
    EXPECT_NEAR(Overlay()->color.a, 0.0f, 0.014f);
    EXPECT_FALSE(Overlay()->enabled);
    EXPECT_FALSE(M().IsFadingOut);
    // A coloured fade takes only the colour's red, green and blue.
    M().StartRoutine("FadeColor", M().FadeColor(1, Color(0.2f, 0.4f, 0.6f, 0.1f), 10));
    Color c = Overlay()->color;
    EXPECT_EQ(Color(c.r, c.g, c.b, 1), Color(0.2f, 0.4f, 0.6f, 1));
    // At speed 10 the overlay has to be opaque within 0.2 seconds, far sooner than at the default
    // speed.
    Run("seconds 0.2\n");
    EXPECT_EQ(Overlay()->color.a, 1.0f);
    M().StartRoutine("FadeLight", M().FadeLight(0));
    // Red jumps from 0.2 to 1 without a frame being run: the light fade sets its own colour at the
    // start.
    EXPECT_EQ(Overlay()->color.r, 1.0f);
}

TEST_F(FadeTest, NewUiOverlayIsTheLastChildAndBlocksOnlyWhileDarkening) {
    Start(1);
    Object* fade = Obj("Fade");
    EXPECT_EQ(fade, Obj("UI")->children().back());
    EXPECT_EQ(fade->rect.anchorMin, Vec2(0, 0));
    EXPECT_EQ(fade->rect.anchorMax, Vec2(1, 1));
    // The safe area was applied to the other root children, not to the skipped one.
    EXPECT_EQ(Obj("Main")->rect.anchorMax, Vec2(1, 1));
    EXPECT_EQ(Obj("Skip")->rect.anchorMin, Vec2(0.5f, 0.5f));
    CanvasGroup* group = M().FadeCanvasGroup.get();
    M().StartRoutine("Fade", M().Fade(0));
    EXPECT_FALSE(group->blocksRaycasts);
    // The lightening needs 1.25 seconds, so it is over before the darkening begins.
    Run("seconds 1.3\n");
    M().StartRoutine("Fade", M().Fade(1, 4));
    EXPECT_TRUE(group->blocksRaycasts);
    Run("seconds 1\n");
    // Blocking ends with the fade, even though the overlay is now opaque.
    EXPECT_FALSE(group->blocksRaycasts);
}

TEST_F(FadeTest, SwitchesAreStoredAndSavedOnlyOnChange) {
    Start(0);
    EXPECT_NE(Menus::EffectsSource.get(), nullptr);
    M().ToggleSounds(true);
    EXPECT_TRUE(Menus::MuteSounds);
    EXPECT_TRUE(Saver::GetBoolean("MuteSounds"));
    EXPECT_FALSE(Saver::needsSave());
    // This write leaves the store unsaved on purpose. A save inside the next ToggleSounds would
    // clear the flag, so the flag staying set proves that none happened.
    Saver::Set("Unrelated", 1);
    M().ToggleSounds(true);  // already stored: nothing written, nothing saved
    EXPECT_TRUE(Saver::needsSave());
    M().ToggleMusic();
    EXPECT_TRUE(Menus::MuteMusic);
    EXPECT_FALSE(Saver::needsSave());
    // A muted effects switch silences the tap sound and PlaySound.
    Audio::TakePlayed();
    Run("press PlayExhibition\n");
    EXPECT_TRUE(Audio::TakePlayed().empty());
    AudioSource* src = Obj("Camera")->Add<AudioSource>();
    // A looping source does not run out, so isPlaying() depends only on whether PlaySound started
    // it.
    src->loop = true;
    M().PlaySound(src);
    EXPECT_FALSE(src->isPlaying());
    // Without an argument the switch flips, here from muted back to audible.
    M().ToggleSounds();
    M().PlaySound(src);
    EXPECT_TRUE(src->isPlaying());
    M().MuteAudio(true);
    EXPECT_EQ(Audio::MasterVolume(), 0.0f);
    EXPECT_TRUE(Saver::GetBoolean("Mute"));
    M().MuteAudio(false);
    EXPECT_EQ(Audio::MasterVolume(), 1.0f);
}

TEST_F(FadeTest, StoredSwitchesApplyAtTheNextStart) {
    Saver::Set("MuteSounds", true);
    Saver::Set("Mute", true);
    Saver::Save();
    Start(0);
    EXPECT_TRUE(Menus::MuteSounds);
    EXPECT_TRUE(Menus::Mute);
    EXPECT_EQ(Audio::MasterVolume(), 0.0f);
}

TEST_F(FadeTest, VolumeRampsStopRemoveAndSurviveARemovedPlayer) {
    Start(0);
    Object* cam = Obj("Camera");
    auto add = [&](float volume) {
        AudioSource* a = cam->Add<AudioSource>();
        a->volume = volume;
        a->loop = true;
        return cam->GetAll<AudioSource>().back() == a ? a : nullptr;
    };
    // Add returns a plain pointer while FadeAudio takes a Ref, so this finds the shared pointer
    // the object holds for the same component.
    auto refOf = [&](AudioSource* a) {
        for (auto& c : cam->components())
            if (c.get() == a) return Ref<AudioSource>(std::static_pointer_cast<AudioSource>(c));
        return Ref<AudioSource>{};
    };
    AudioSource* music = add(1);
    AudioSource* crowd = add(1);
    AudioSource* voice = add(0);
    // At 2 a second, music and crowd fall from 1 to 0.5 in 0.25 seconds and reach 0 after 0.5. The
    // last argument removes the music player at the end, so `music` must not be used after that.
    M().StartRoutine(M().FadeAudio(refOf(music), 0, 2, true));
    M().StartRoutine(M().FadeAudio(refOf(crowd), 0, 2));
    // Rising from 0 to 0.9 at 0.9 a second takes one second, inside the 1.25 seconds run below.
    M().StartRoutine(M().FadeAudio(refOf(voice), 0.9f, 0.9f));
    EXPECT_TRUE(voice->isPlaying());
    Run("seconds 0.25\n");
    EXPECT_NEAR(music->volume, 0.5f, 0.05f);
    Run("seconds 1\n");
    EXPECT_TRUE(cam->GetAll<AudioSource>().size() == 3);  // the effects source, crowd and voice
    EXPECT_FALSE(crowd->isPlaying());
    EXPECT_EQ(crowd->volume, 0.0f);
    EXPECT_FLOAT_EQ(voice->volume, 0.9f);

    // Any script can ask the framework for a ramp by message; a player removed halfway ends it quietly.
    Ref<AudioSource> v = refOf(voice);
    M().FadeAudioAsync(v, 0, 0.9f, false);
    Run("seconds 0.3\n");
    cam->RemoveComponent(voice);
    // Earlier lines are dropped so that the loop below judges only what is logged after the
    // removal.
    Log::TakeLines();
    Run("seconds 1\n");
    for (auto& l : Log::TakeLines()) EXPECT_NE(l.level, LogLevel::Error) << l.text;
    EXPECT_FALSE(M().IsRoutineRunning("FadeAudio"));
}
