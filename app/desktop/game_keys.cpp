#include "app/desktop/game_keys.h"

#include "framework/loc.h"
#include "framework/menus.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/script.h"

namespace desktop {
using namespace engine;

namespace {
constexpr const char* kQuitInstance = "QuitGame";
bool g_quitConfirmed = false;

// Beside the menus on their object: hears the quit question's "yes" (the old-style popup's
// first button while the popup is the quit question).
class QuitAnswer : public Script {
public:
    const char* TypeName() const override { return "QuitAnswer"; }
    const MessageTable& Messages() const override {
        static const auto table = MessagesOf<QuitAnswer>().On("ButtonWasPressed", &QuitAnswer::Pressed).Build();
        return table;
    }
    void Pressed(const std::string& name) {
        if (name != "PopupTwo1" || Menus::PopupInstance != kQuitInstance) return;
        g_quitConfirmed = true;
        Device::Quit();
    }
};

bool PopupOpen() { return Menus::PopupMenu && Menus::PopupMenu->activeInHierarchy(); }

// A press of one of the menus' own buttons, as a click on it would send it (the routing reads
// the pressed name from the framework too).
void Press(Menus* m, const char* name) {
    Menus::SelectedButton = name;
    m->object()->SendMessage("ButtonWasPressed", std::string(name), Receiver::Optional);
}
}  // namespace

bool QuitQuestionOpen() { return PopupOpen() && Menus::PopupInstance == kQuitInstance; }

void ForgetQuitAnswer() { g_quitConfirmed = false; }

bool TakeEscape() {
    Menus* m = Menus::Menu;
    if (!m) return false;
    if (QuitQuestionOpen() && !m->IsNewUI()) {
        Press(m, "PopupTwo2");  // "no"
        return true;
    }
    // Escape closes the settings popup (back to the pause popup when it came from there).
    if (Object* options = Engine::Find("Options"); options && options->activeInHierarchy()) {
        Press(m, "OptionsClose");
        return true;
    }
    // In a match the pause button is on the screen: Escape is that button, and closes its
    // popup again.
    Object* pause = Engine::Find("Pause");
    if (pause && pause->activeInHierarchy()) {
        if (PopupOpen() && Menus::PopupInstance == "Paused") Press(m, "PopupTwo2");  // resume
        else if (!PopupOpen()) Press(m, "Pause");
        return true;
    }
    // In the menus Escape is the back key, which quits: asked first. A scene that takes the
    // back key for itself gets it.
    if (m->IsPublishingProject && m->PublishingCaptureBackButton) return false;
    return AskBeforeQuit();
}

bool AskBeforeQuit() {
    if (g_quitConfirmed) return false;
    Menus* m = Menus::Menu;
    if (!m || !Menus::PopupMenu) return false;
    if (QuitQuestionOpen()) return true;
    if (m->IsNewUI()) {
        m->Popup(Loc::L("Quit"), Loc::L("QuitGame"), Loc::L("Quit"), Loc::L("Cancel"), [](bool yes) {
            if (!yes) return;
            g_quitConfirmed = true;
            Device::Quit();
        });
        return true;
    }
    if (!m->object()->Get<QuitAnswer>()) m->object()->Add<QuitAnswer>();
    m->Popup2(Loc::L("Quit"), Loc::L("QuitGame"), kQuitInstance, Loc::L("Quit"), Loc::L("Cancel"));
    return true;
}

}  // namespace desktop
