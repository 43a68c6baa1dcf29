// The menu tree: one walk at start-up indexes every menu object, reads the tokens written
// into object names (buttons, scrolls, anchors, pictures) and hooks the new-UI widgets; the
// rest of the game then shows, hides and fetches menus by name.
#include "career/saver.h"
#include "framework/loc.h"
#include "framework/menus.h"
#include "framework/safe_area.h"
#include "framework/settings.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/text.h"

using namespace engine;

namespace {
// Turns the authored object tree into lists that menu code searches by name. InitializeMenus has
// to run first: it walks the tree, fills the lists while object names still carry their markers,
// and then cuts each name to its first token. In the old UI a first walk records places and sizes,
// and a second scales the objects and sorts pictures and texts into Children and plain nodes into
// Parents, which the show, hide and get calls search. With NewUI set, showing and hiding search
// the live tree instead, and the get calls return null.
std::string Token0(const std::string& name) { return name.substr(0, name.find(' ')); }
}  // namespace

std::vector<std::string> Menus::NameTokens(const std::string& name) { return engine::text::Split(name, ' '); }

// World positions divided by this give places that do not depend on the root's scale: at scale 2,
// x = 300 becomes 150. Without an old-UI root the factor is 1.
float Menus::GuiScale() const { return GUI ? GUI->transform.localScale.x : 1.0f; }

Object* Menus::RootChild(const std::string& name) const {
    Object* root = NewUI ? NewUI.get() : GUI.get();
    return root ? root->FindChild(name) : nullptr;
}

// Indexes the tree of the menu root that this scene uses, then applies the stored switches.
void Menus::InitializeMenus() {
    Loc::LoadResource();
    ScreenSafeArea = ::SafeArea::GetSafeArea();
    LocalizeMaterials();
    if (!NewUI) {
        Canvas* canvas = GUI->Get<Canvas>();
        Camera* cam = canvas ? canvas->camera() : nullptr;
        GUICamera = cam ? cam->object()->GetRef<Camera>() : Ref<Camera>{};
        if (!GUICamera) Log::Warning("The menu root \"GUI\" has no camera; its buttons cannot be touched");
        FitMenuCamera();
        Parents.clear();
        Children.clear();
        Buttons.clear();
        ButtonsTouchZones.clear();
        Scrolls.clear();
        ScrollsDirection.clear();
        ScrollsLimitArray.clear();
        ImagesArray.clear();
        // This walk has to come before the next one, which resizes the objects whose places and
        // sizes are recorded here.
        TraverseMenuHierarchy0(GUI.get());
        TraverseMenuHierarchy(GUI.get());
    } else {
        MainCanvas = NewUI->GetRef<Canvas>();
        MainCanvasRect = NewUI;
        TraverseMenuHierarchy(NewUI.get());
    }
    MenusObjects = MenusArray;
    OriginalState.clear();
    OriginalMenuNames.clear();
    // Names are cut only now because RegisterImage reads the markers from the full name. "Play
    // B,2,2" stays in OriginalMenuNames while the object becomes "Play", the form that later
    // lookups compare with. RestartMenus needs OriginalState to keep the same order as
    // MenusObjects.
    for (auto& r : MenusObjects) {
        Object* o = r.get();
        OriginalMenuNames.push_back(o->name);
        o->name = Token0(o->name);
        OriginalState.push_back(o->activeSelf());
    }
    if (!NewUI) {
        ImageCanvasesArray.clear();
        ImagesArrayBuiltin.clear();
        for (auto& img : ImagesArray) {
            // Only an image's own canvas is switched with its picture: turning off a shared
            // canvas would hide every menu drawn on it.
            Canvas* own = img ? img->object()->Get<Canvas>() : nullptr;
            // An empty reference is pushed for a picture without its own canvas, so index i still
            // matches ImagesArray.
            ImageCanvasesArray.push_back(own ? own->object()->GetRef<Canvas>() : Ref<Canvas>{});
            ImagesArrayBuiltin.push_back(img);
        }
        // From here on TraverseSecondOld passes over images named "Fade" together with everything
        // below them.
        FirstMenuInitialization = false;
    }
    ToggleMusic(Saver::GetBoolean("MuteMusic"));
    ToggleSounds(Saver::GetBoolean("MuteSounds"));
}

void Menus::TraverseMenuHierarchy0(Object* root) { TraverseFirst(root, GuiScale()); }

// First pass (old UI): the authored places and sizes, in the order the second pass meets them.
void Menus::TraverseFirst(Object* node, float s) {
    for (Object* child : node->children()) {
        std::string t0 = Token0(child->name);
        // Skipping a node leaves out its whole subtree, since the recursion below is not reached.
        if (child->name == "-GUICamera" || t0 == "DARK" || t0 == "EXIT") continue;
        Vec3 p = child->transform.position();
        Vec2 pos{p.x / s, p.y / s};
        if (child->Get<Image>()) {
            OriginalTexturePositions.push_back(pos);
            OriginalTextureSizes.push_back(child->rect.sizeDelta);
        } else if (Text* t = child->Get<Text>()) {
            OriginalTextPositions.push_back(pos);
            OriginalTextSizes.push_back(t->fontSize);
            OriginalTextBoxes.push_back(child->rect.sizeDelta);
        }
        TraverseFirst(child, s);
    }
}

void Menus::TraverseMenuHierarchy(Object* root) {
    if (NewUI) TraverseSecondNew(root);
    else TraverseSecondOld(root);
}

// Second pass (old UI): scaling, the registries, and the button and scroll markers.
void Menus::TraverseSecondOld(Object* node) {
    for (Object* child : node->children()) {
        if (child->name == "-GUICamera") continue;
        if (child->Get<Image>()) {
            if (!FirstMenuInitialization && child->name == "Fade") continue;
            ResizeTexture(child);
            if (!relayoutOnly_) RegisterImage(child);
        } else if (child->Get<Text>()) {
            ResizeText(child);
            if (!relayoutOnly_) Children.push_back(child->ref());
        } else if (!relayoutOnly_) {
            Parents.push_back(child->ref());
        }
        if (!relayoutOnly_) MenusArray.push_back(child->ref());
        TraverseSecondOld(child);
    }
}

// The registries of one image: a child, and a button or a scroll when its name says so.
void Menus::RegisterImage(Object* child) {
    float s = GuiScale();
    Children.push_back(child->ref());
    std::vector<std::string> tokens = NameTokens(child->name);
    // Token 0 is the name itself, so markers start at 1. The first letter alone decides: B makes a
    // button, S a scroll.
    for (size_t i = 1; i < tokens.size(); ++i) {
        const std::string& tok = tokens[i];
        if (!tok.empty() && tok[0] == 'B') {
            std::vector<std::string> parts = engine::text::Split(tok, ',');
            // "B,2,1.5" gives the zone {2, 1.5}, and a bare "B" keeps {1, 1} without a warning.
            // "B,2" lacks a number, so it warns and keeps {1, 1}, yet still becomes a button.
            Vec2 zone{1, 1};
            if (parts.size() > 1) {
                auto zx = parts.size() >= 3 ? engine::text::ParseFloat(parts[1]) : std::nullopt;
                auto zy = parts.size() >= 3 ? engine::text::ParseFloat(parts[2]) : std::nullopt;
                if (zx && zy) {
                    zone = {*zx, *zy};
                } else {
                    Log::Warning("Button marker \"" + tok + "\" of \"" + Token0(child->name) +
                                 "\" needs two numbers; its touch zone is the drawn rectangle");
                }
            }
            Buttons.push_back(child->ref());
            ButtonsTouchZones.push_back(zone);
            // Direct children of a button go into Children whatever their kind, so a plain node
            // under a button can be found there as well as in Parents.
            for (Object* grand : child->children()) Children.push_back(grand->ref());
        } else if (!tok.empty() && tok[0] == 'S') {
            std::vector<std::string> parts = engine::text::Split(tok, ',');
            // "S,H,200" has its span in the third part; with "S,H" the span stays empty and the
            // token is passed over.
            auto span = parts.size() >= 3 ? engine::text::ParseFloat(parts[2]) : std::nullopt;
            if (!span) {
                Log::Warning("Scroll marker \"" + tok + "\" of \"" + Token0(child->name) +
                             "\" needs a direction and a span; it is not a scroll");
                continue;
            }
            bool horizontal = parts[1] == "H";
            Vec3 p = child->transform.position();
            Scrolls.push_back(child->ref());
            ScrollsDirection.push_back(horizontal);
            // The limit starts at the object's current place along the scroll axis, in unscaled
            // units: "S,H,200" at x = 300 with scale 2 stores {150, 200}.
            ScrollsLimitArray.push_back({(horizontal ? p.x : p.y) / s, *span});
        }
    }
}


// Second pass (new UI): widget hooks, inline keys, and the index.
void Menus::TraverseSecondNew(Object* node) {
    Ref<Menus> self = SelfRef();
    for (Object* child : node->children()) {
        if (node == NewUI.get()) {
            if (!RootParents) RootParents.emplace();
            RootParents->push_back(child->ref());
        }
        Ref<Object> who = child->ref();
        if (Button* b = child->Get<Button>()) {
            // The name is read when the event fires, so the listener passes on the short name that
            // InitializeMenus leaves on the object. Both references are tested because either may
            // have become empty by then.
            b->AddListener([self, who] {
                if (self && who) self->ButtonWasPressedBroadcast(who->name);
            });
        }
        if (TextField* f = child->Get<TextField>()) {
            f->onValueChanged.push_back([self, who](const std::string&) {
                if (self && who) self->InputFieldChangedBroadcast(who->name);
            });
        }
        if (Slider* sl = child->Get<Slider>()) {
            sl->onValueChanged.push_back([self, who](float v) {
                if (self && who) self->SliderChangedBroadcast(who->name, v);
            });
        }
        if (Text* t = child->Get<Text>()) t->text = Loc::ReplaceInlineKeys(t->text);
        if (child->name == "MoreButtons" && node->name == "More") SetupMoreButtons(child);
        MenusArray.push_back(child->ref());
        TraverseSecondNew(child);
    }
}

namespace {
Object* FirstNamed(const std::vector<Ref<Object>>& list, const std::string& name) {
    for (auto& r : list)
        if (r && r->name == name) return r.get();
    return nullptr;
}
}  // namespace

// In the old UI a parent and a child may share the name, and then both are switched on. An unknown
// name does nothing.
void Menus::Sho(const std::string& MenuName) {
    if (NewUI) {
        if (Object* o = FindActiveOrInactive(NewUI.get(), MenuName)) o->SetActive(true);
        return;
    }
    if (Object* p = FirstNamed(Parents, MenuName)) p->SetActive(true);
    if (Object* c = FirstNamed(Children, MenuName)) c->SetActive(true);
}

void Menus::Hid(const std::string& MenuName) {
    if (NewUI) {
        if (Object* o = FindActiveOrInactive(NewUI.get(), MenuName)) o->SetActive(false);
        return;
    }
    // "ALL" is special in the old UI only; with NewUI it is searched for as an ordinary name.
    if (MenuName == "ALL") {
        for (auto& p : Parents)
            if (p) p->SetActive(false);
        return;
    }
    if (Object* p = FirstNamed(Parents, MenuName)) p->SetActive(false);
    if (Object* c = FirstNamed(Children, MenuName)) c->SetActive(false);
}

void Menus::ShoRec(const std::string& MenuName) {
    if (NewUI) {
        Log::Error("ShoRec() not supported in new UI");
        return;
    }
    for (auto& p : Parents)
        if (p && p->name == MenuName) {
            p->SetActive(true);
            TraverseChildren(p.get(), true);
        }
}

// Inner nodes are switched off too, so a later Sho of the same name brings back only the top node;
// ShoRec is needed to undo this.
void Menus::HidRec(const std::string& MenuName) {
    if (NewUI) {
        Log::Error("HidRec() not supported in New UI");
        return;
    }
    for (auto& p : Parents)
        if (p && p->name == MenuName) {
            p->SetActive(false);
            TraverseChildren(p.get(), false);
        }
}

// Inner nodes follow the flag; leaves keep the visibility the menu's author gave them.
void Menus::TraverseChildren(Object* parent, bool MakeActive) {
    for (Object* child : parent->children()) {
        // A picture with a label below it counts as an inner node, so ShoRec turns it on even if
        // it was authored hidden; a hidden label without children stays hidden.
        if (!child->children().empty()) child->SetActive(MakeActive);
        TraverseChildren(child, MakeActive);
    }
}

void Menus::RestartMenus() {
    std::string last;
    for (size_t i = 0; i < MenusObjects.size(); ++i) {
        Object* o = MenusObjects[i].get();
        if (!o) {
            // The lost object has no name to print, so the last one found shows where in the walk
            // order the gap is.
            Log::Error("Missing menu item. Last one was: " + last);
            continue;
        }
        o->SetActive(OriginalState[i]);
        last = o->name;
    }
}

void Menus::HideRootParents() {
    if (!RootParents) RootParents.emplace();
    for (auto& r : *RootParents)
        if (r) r->SetActive(false);
}

// With NewUI only the root's direct children count, so a nested object that Sho can reach is
// reported as absent here.
bool Menus::MenuParentExists(const std::string& Name) const {
    if (NewUI) {
        for (Object* c : NewUI->children())
            if (c->name == Name) return true;
        return false;
    }
    return FirstNamed(Parents, Name) != nullptr;
}

// Depth first: a child's whole subtree is searched before its next sibling, so a match nested in
// the first child wins over a later direct child. Activity is not tested, and the root itself is
// not compared.
Object* Menus::FindActiveOrInactive(Object* root, const std::string& Name) {
    if (!root) return nullptr;
    for (Object* c : root->children()) {
        if (c->IsDestroyed()) continue;
        if (c->name == Name) return c;
        if (Object* o = FindActiveOrInactive(c, Name)) return o;
    }
    return nullptr;
}

namespace {
// A visible entry first, then a hidden one; `has` says which entries qualify.
template <class F>
Object* PreferVisible(const std::vector<Ref<Object>>& list, const std::string& name, F has) {
    // Several menus can use one name, say "Title": if the first is hidden and the second is on
    // screen, the second is returned though it comes later in the list.
    for (auto& r : list)
        if (r && r->activeInHierarchy() && r->name == name && has(r.get())) return r.get();
    for (auto& r : list)
        if (r && r->name == name && has(r.get())) return r.get();
    return nullptr;
}
}  // namespace

// The result is null both for an unknown name and whenever NewUI is set, so callers have to test
// it.
Image* Menus::GetTexture(const std::string& MenuName) const {
    if (NewUI) {
        Log::Error("Get() isn't supported by our new UI");
        Log::Info(MenuName + " not found");
        return nullptr;
    }
    Object* o = PreferVisible(Children, MenuName, [](Object* x) { return x->Get<Image>() != nullptr; });
    if (!o) {
        Log::Info(MenuName + " not found");
        return nullptr;
    }
    return o->Get<Image>();
}

Text* Menus::GetText(const std::string& MenuName) const {
    if (NewUI) {
        Log::Error("Get() isn't supported by our new UI");
        Log::Info(MenuName + " not found");
        return nullptr;
    }
    Object* o = PreferVisible(Children, MenuName, [](Object* x) { return x->Get<Text>() != nullptr; });
    if (!o) {
        Log::Info(MenuName + " not found");
        return nullptr;
    }
    return o->Get<Text>();
}

Object* Menus::GetTransform(const std::string& MenuName) const {
    if (NewUI) {
        Log::Error("Get() isn't supported by our new UI");
        Log::Info(MenuName + " not found");
        return nullptr;
    }
    // Parents is tried only when no child matches, so even a hidden child wins over a visible
    // parent of the same name.
    Object* o = PreferVisible(Children, MenuName, [](Object*) { return true; });
    if (!o) o = FirstNamed(Parents, MenuName);
    if (!o) Log::Info(MenuName + " not found");
    return o;
}

// Without a Menu the result is an empty reference, just as for an unknown name.
Ref<Text> Menus::FindText(const std::string& MenuName) {
    Text* t = Menu ? Menu->GetText(MenuName) : nullptr;
    return t ? t->object()->GetRef<Text>() : Ref<Text>{};
}

Ref<Image> Menus::FindImage(const std::string& MenuName) {
    Image* i = Menu ? Menu->GetTexture(MenuName) : nullptr;
    return i ? i->object()->GetRef<Image>() : Ref<Image>{};
}
