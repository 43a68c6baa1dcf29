// Scene files, object references, the tree and placements.
#include <gtest/gtest.h>
#include <limits>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/media.h"
#include "platform/scene.h"
#include "platform/script.h"
#include "platform/widgets.h"

using namespace engine;

namespace {
// Exercises scene loading from JSON text through two entry points. Engine::LoadSceneFromText puts
// the scene into the running engine, so those tests look objects up with Engine::Find and may run
// frames; LoadSceneFromJson hands back a scene and a list of errors, which suits the tests of
// includes, wrong types and number limits. The fixture starts the engine before each test and
// shuts it down after, and script types must be registered before a scene that names them is
// loaded. The scripts defined here declare their members in Bind, and the tests then read what the
// loader put there.
struct Binds : Script {
    const char* TypeName() const override { return "Binds"; }
    Ref<Object> Ball;
    Ref<Text> Score;
    std::shared_ptr<Material> BallMat;
    std::vector<Ref<Object>> Effects;
    // Differs from the 0.8 in kScene, so a setting that was never applied shows up as 0.5.
    float Accuracy = 0.5f;
    int awakes = 0, starts = 0, updates = 0;
    // The names must match the keys in the scene's "refs" and "settings". A material is listed
    // under "refs" like an object, but is looked up among the scene's materials.
    void Bind(SceneBinder& b) override {
        b.Ref("Ball", Ball);
        b.Ref("Score", Score);
        b.Material("BallMat", BallMat);
        b.Refs("Effects", Effects);
        b.Setting("Accuracy", Accuracy);
    }
    void Awake() override { ++awakes; }
    void Start() override { ++starts; }
    void Update() override { ++updates; }
};

// Camera comes first and refers to objects further down, so references can only be resolved once
// the whole tree exists. Score is named by its path, Fire is inactive yet must still bind, and the
// null in Effects is a deliberate empty entry.
const char* kScene = R"({
  "materials": [{"name": "Leather", "color": [1, 0.5, 0.25, 1], "floats": {"_Speed": 2}}],
  "objects": [
    {"name": "Camera", "components": [{"type": "Binds",
      "refs": {"Ball": "Ball", "Score": "HUD/Score", "BallMat": "Leather", "Effects": ["Fire", null]},
      "settings": {"Accuracy": 0.8}}]},
    {"name": "Ball", "position": [1, 2, 3], "components": [{"type": "MeshRenderer", "material": "Leather"}],
     "children": [{"name": "Fire", "active": false, "position": [0, 1, 0]}]},
    {"name": "HUD", "components": [{"type": "Canvas"}], "children": [
      {"name": "Score", "components": [{"type": "Text", "text": "0"}]}]}
  ]})";

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::SetEcho(false);
        Engine::Init(true, 60);
        ComponentRegistry::Register<Binds>("Binds");
    }
    void TearDown() override { Engine::Shutdown(); }
};
}  // namespace

TEST_F(SceneTest, ReferencesBindByNameAndSettingsOverrideDefaults) {
    ASSERT_TRUE(Engine::LoadSceneFromText(kScene));
    auto* b = Engine::Find("Camera")->Get<Binds>();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Ball->name, "Ball");
    EXPECT_EQ(b->Score->text, "0");
    EXPECT_EQ(b->BallMat->GetFloat("_Speed"), 2.0f);
    // Same pointer, not just equal values: the script and the renderer share one material, so a
    // change made through either is seen by both.
    EXPECT_EQ(b->BallMat.get(), Engine::Find("Ball")->Get<MeshRenderer>()->material.get());
    // A null in the list keeps its place, so the indexes in the script match those in the file.
    ASSERT_EQ(b->Effects.size(), 2u);
    EXPECT_EQ(b->Effects[0]->name, "Fire");
    EXPECT_FALSE(b->Effects[1]);
    EXPECT_FLOAT_EQ(b->Accuracy, 0.8f);
    // Awake has run by the time the load returns, before any frame. Start and Update wait for the
    // frames below.
    EXPECT_EQ(b->awakes, 1);
    Engine::RunFrames(2);
    EXPECT_EQ(b->starts, 1);
    EXPECT_EQ(b->updates, 2);
}

TEST_F(SceneTest, AMissingReferenceIsALoadErrorThatNamesIt) {
    std::string broken = kScene;
    // 14 is the length of the text being replaced, quotes, colon and space included. The search
    // hits the reference in Camera's "refs", since the object's own entry reads "name": "Ball".
    broken.replace(broken.find("\"Ball\": \"Ball\""), 14, "\"Ball\": \"Bal\"");
    // The 22 characters include the comma and blank after the entry, so the JSON stays well formed
    // and the load fails on the missing key, not on syntax.
    broken.replace(broken.find("\"BallMat\": \"Leather\", "), 22, "");
    EXPECT_FALSE(Engine::LoadSceneFromText(broken, "broken"));
    // Both faults are expected from one load: the first bad reference must not keep the second
    // from being reported.
    EXPECT_TRUE(Log::Contains("reference \"Ball\": no object named \"Bal\""));
    EXPECT_TRUE(Log::Contains("missing material \"BallMat\""));
}

TEST_F(SceneTest, FindSeesActiveObjectsOnlyAndDestroyedObjectsReadAsGone) {
    ASSERT_TRUE(Engine::LoadSceneFromText(kScene));
    EXPECT_EQ(Engine::Find("Fire"), nullptr);
    Object* fire = Engine::FindIncludingInactive("Fire");
    ASSERT_TRUE(fire);
    EXPECT_FALSE(fire->activeInHierarchy());
    fire->SetActive(true);
    EXPECT_EQ(Engine::Find("Ball/Fire"), fire);

    auto* b = Engine::Find("Camera")->Get<Binds>();
    // Copies taken before the destruction, to show that separate handles to the same target go
    // empty too, not only the script's own members.
    Ref<Object> ball = b->Ball;
    Ref<Text> score = b->Score;
    // The references must read as gone right after this call, with no frame in between. The script
    // stays usable because it sits on Camera, outside the destroyed subtree.
    Engine::Find("Ball")->Destroy();
    EXPECT_FALSE(ball);
    EXPECT_FALSE(b->Effects[0]);  // the subtree goes with it
    EXPECT_TRUE(score);
    // Only the component goes here. The Score object lives on, but a reference to its Text must
    // still turn empty.
    Engine::Find("Score")->RemoveComponent(Engine::Find("Score")->Get<Text>());
    EXPECT_FALSE(score);
    Engine::RunFrames(1);  // freed at the end of the frame; the references stay gone
    EXPECT_FALSE(ball);
    EXPECT_EQ(Engine::Find("Ball"), nullptr);
}

TEST_F(SceneTest, PlacementsComposeThroughTheTree) {
    ASSERT_TRUE(Engine::LoadSceneFromText(kScene));
    Object* ball = Engine::Find("Ball");
    Object* fire = Engine::FindIncludingInactive("Fire");
    ball->transform.localRotation = Quat::Euler(0, 90, 0);
    ball->transform.localScale = {2, 2, 2};
    // Worked through: Fire's local (0,1,0) is scaled by 2 to (0,2,0), the turn about y leaves that
    // unchanged, and Ball's (1,2,3) is added, giving (1,4,3).
    Vec3 p = fire->transform.position();
    EXPECT_NEAR(p.x, 1, 1e-5);
    EXPECT_NEAR(p.y, 4, 1e-5);
    EXPECT_NEAR(p.z, 3, 1e-5);
    fire->SetParent(nullptr);  // keeps its world placement
    // Without a parent, local values are world values: y goes from 1 to 4, and the scale from 1 to
    // the 2 it used to get from Ball.
    EXPECT_NEAR(fire->transform.localPosition.y, 4, 1e-5);
    EXPECT_NEAR(fire->transform.localScale.x, 2, 1e-5);

    // Heading turns forward (0,0,1) toward +x; look-at and Euler angles read back.
    Object* cam = Engine::Find("Camera");
    cam->transform.localPosition = {0, 0, 0};
    // Equal offsets in x and z give a heading of 45 degrees, and equal heights give no pitch.
    cam->transform.LookAt({10, 0, 10});
    Vec3 e = cam->transform.eulerAngles();
    EXPECT_NEAR(e.y, 45, 1e-3);
    EXPECT_NEAR(e.x, 0, 1e-3);
    // 350 has to read back as 350, not as the equivalent -10.
    cam->transform.SetEulerAngles({2, 350, 0});
    e = cam->transform.eulerAngles();
    EXPECT_NEAR(e.x, 2, 1e-3);
    EXPECT_NEAR(e.y, 350, 1e-3);
    Quat half = Quat::Slerp(Quat::Euler(0, 0, 0), Quat::Euler(0, 90, 0), 0.5f);
    EXPECT_NEAR(half.EulerAngles().y, 45, 1e-3);
}

TEST_F(SceneTest, PersistentObjectsSurviveASceneLoadAndTheRestEndsWithIt) {
    ASSERT_TRUE(Engine::LoadSceneFromText(kScene));
    Object* remote = Engine::CreateObject("Remote");
    Engine::DontDestroyOnLoad(remote);
    Ref<Object> ball = Engine::Find("Ball")->ref();
    // The load itself ends the old scene: no frame runs before the checks, yet the reference to
    // Ball is already empty, while Remote is still the very same object.
    ASSERT_TRUE(Engine::LoadSceneFromText(R"({"objects":[{"name":"Other"}]})"));
    EXPECT_FALSE(ball);
    EXPECT_EQ(Engine::Find("Remote"), remote);
    EXPECT_TRUE(Engine::Find("Other"));
}

TEST_F(SceneTest, IncludedFilesAddObjectsUnderANamedParent) {
    std::vector<std::string> errors;
    // Stands in for the file system. An empty result means the file cannot be read.
    auto read = [](const std::string& path) -> std::optional<std::string> {
        if (path == "parts/menu.json")
            return std::string(R"({"objects":[{"name":"Main","parent":"GUI","children":[{"name":"Play"}]}]})");
        return std::nullopt;
    };
    auto scene = LoadSceneFromJson(R"({"include":["parts/menu.json"],"objects":[{"name":"After"}]})", errors, read);
    EXPECT_FALSE(scene);  // "GUI" does not exist before the included file
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("no parent object \"GUI\""), std::string::npos);

    errors.clear();
    // Adds the parent's file and passes other paths on to the first reader.
    auto read2 = [&](const std::string& path) -> std::optional<std::string> {
        if (path == "parts/gui.json") return std::string(R"({"objects":[{"name":"GUI"}]})");
        return read(path);
    };
    // With gui.json listed before menu.json the parent exists in time, so the one error left is
    // the unreadable file, and that alone is enough to refuse the scene.
    scene = LoadSceneFromJson(R"({"include":["parts/gui.json","parts/menu.json","parts/none.json"]})", errors, read2);
    EXPECT_FALSE(scene);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("cannot include \"parts/none.json\""), std::string::npos);

    errors.clear();
    scene = LoadSceneFromJson(R"({"include":["parts/gui.json","parts/menu.json"],"objects":[{"name":"After"}]})",
                              errors, read2);
    ASSERT_TRUE(scene) << (errors.empty() ? "" : errors[0]);
    EXPECT_EQ(scene->Find("GUI/Main/Play"), scene->Find("Play"));
    // Main hangs under GUI and is no root, which leaves GUI and After. Included objects come
    // before the file's own, hence After at index 1.
    ASSERT_EQ(scene->roots().size(), 2u);
    EXPECT_EQ(scene->roots()[1]->name, "After");
}

namespace {
struct Needs : Script {
    const char* TypeName() const override { return "Needs"; }
    Ref<Object> Ball, Badge;
    int Count = 0;
    float Speed = 0;
    void Bind(SceneBinder& b) override {
        // A null in the file is a load error for this member, whereas Badge accepts one.
        b.Ref("Ball", Ball, RefNeed::Needed);
        b.Ref("Badge", Badge);  // a deliberate none is fine here
        b.Setting("Count", Count);
        b.Setting("Speed", Speed);
    }
};
}  // namespace

// A scene file that does not fit is a load error naming the object and member, never an
// exception out of the JSON reader.
TEST_F(SceneTest, MembersOfTheWrongTypeAreLoadErrorsNamingObjectAndMember) {
    ComponentRegistry::Register<Needs>("Needs");
    // Each error is a fragment to be found in a message, not the whole message. It starts with the
    // path to the fault, such as object, component, then member, so a new case should include
    // enough of that path to pin down the place.
    const struct {
        const char* scene;
        const char* error;
    } cases[] = {
        {R"({"objects":[{"name":"Ball","layer":"eight"}]})", "\"Ball\": member \"layer\" must be a whole number"},
        {R"({"objects":[{"name":"Ball","active":1}]})", "\"Ball\": member \"active\" must be true or false"},
        {R"({"objects":[{"name":"Ball","tag":["x"]}]})", "\"Ball\": member \"tag\" must be a text"},
        {R"({"objects":[{"name":"Ball","position":[1,"2",3]}]})", "\"Ball\": member \"position\" must be a list of 3"},
        {R"({"objects":[{"name":"Ball","rect":{"size":"big"}}]})", "\"Ball\": rect: member \"size\""},
        {R"({"objects":[{"name":"Ball","rect":7}]})", "\"Ball\": member \"rect\" must be an object"},
        {R"({"objects":[{"name":"Ball","components":[5]}]})", "\"Ball\": member \"components\" must list objects"},
        {R"({"objects":[{"name":"Ball","components":5}]})", "\"Ball\": member \"components\" must be a list"},
        {R"({"objects":[{"name":"Ball","children":{"a":1}}]})", "\"Ball\": member \"children\" must be a list"},
        {R"({"objects":[{"name":"Ball","components":[{"type":7}]}]})", "\"Ball\": component: member \"type\""},
        {R"({"objects":[{"name":"Ball","components":[{"type":"Rigidbody","mass":"heavy"}]}]})",
         "\"Ball\": Rigidbody: member \"mass\" must be a number"},
        {R"({"objects":[{"name":"Cam","components":[{"type":"Camera","viewport":[0,0,"w",1]}]}]})",
         "\"Cam\": Camera: member \"viewport\""},
        {R"({"objects":[{"name":"Fx","components":[{"type":"ParticleSystem","colorOverLifetime":{"alphas":[5]}}]}]})",
         "\"Fx\": ParticleSystem: colorOverLifetime: member \"alphas\""},
        {R"({"materials":[{"name":"Leather","floats":[1,2]}]})", "material \"Leather\": member \"floats\" must be an object"},
        {R"({"materials":[{"name":"Leather","floats":{"_Speed":"fast"}}]})", "material \"Leather\": floats: member \"_Speed\""},
        {R"({"materials":[{"name":"Leather","colors":{"_Tint":3}}]})", "material \"Leather\": colors: member \"_Tint\""},
        {R"({"materials":[7]})", "member \"materials\" must list objects"},
        {R"({"objects":{"name":"Ball"}})", "member \"objects\" must be a list"},
        {R"({"name":5,"objects":[]})", "scene: member \"name\" must be a text"},
        {R"({"include":[3]})", "member \"include\" must list file names"},
        {R"({"objects":[{"name":"Camera","components":[{"type":"Needs","refs":{"Ball":null,"Badge":null}}]}]})",
         "script Needs on \"Camera\": reference \"Ball\" is null, and the script needs it"},
        {R"({"objects":[{"name":"Ball"},{"name":"Camera","components":[{"type":"Needs","refs":{"Ball":"Ball","Badge":null},
            "settings":{"Count":"many"}}]}]})",
         "setting \"Count\" must be a whole number"},
        {R"({"objects":[{"name":"Camera","components":[{"type":"Needs","refs":5}]}]})",
         "\"Camera\": Needs: member \"refs\" must be an object"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> errors;
        // Declared outside the macro so that the result assigned inside it can still be checked
        // afterwards.
        std::unique_ptr<Scene> scene;
        EXPECT_NO_THROW(scene = LoadSceneFromJson(c.scene, errors)) << c.scene;
        EXPECT_FALSE(scene) << c.scene;
        bool named = false;
        // One matching message is enough; a bad member may cause further errors besides the wanted
        // one.
        for (auto& e : errors) named = named || e.find(c.error) != std::string::npos;
        EXPECT_TRUE(named) << c.scene << "\n  wanted: " << c.error << "\n  got: " << (errors.empty() ? "" : errors[0]);
    }
}

// Numbers past what their type holds are held to its ends (no float-to-int overflow).
TEST_F(SceneTest, HugeNumbersAreHeldToWhatFits) {
    ComponentRegistry::Register<Needs>("Needs");
    std::vector<std::string> errors;
    // Covers both ends of int and float. The mass of 1e40 is also beyond a float's largest value,
    // about 3.4e38, though here it only has to load.
    auto scene = LoadSceneFromJson(R"({"objects":[{"name":"Ball","layer":1e99,"position":[1e99,-1e99,0],
        "components":[{"type":"Text","fontSize":-1e300},{"type":"Rigidbody","mass":1e40}]},
        {"name":"Camera","components":[{"type":"Needs","refs":{"Ball":"Ball","Badge":null},
         "settings":{"Count":1e99,"Speed":-1e99}}]}]})",
                                   errors);
    ASSERT_TRUE(scene) << errors.front();
    Object* ball = scene->Find("Ball");
    EXPECT_EQ(ball->layer, std::numeric_limits<int>::max());
    EXPECT_EQ(ball->transform.localPosition.x, std::numeric_limits<float>::max());
    EXPECT_EQ(ball->Get<Text>()->fontSize, std::numeric_limits<int>::min());
    auto* needs = scene->Find("Camera")->Get<Needs>();
    EXPECT_EQ(needs->Count, std::numeric_limits<int>::max());
    // The lowest float is the negated max(); min() would be the smallest positive normal value.
    // For int, as with fontSize above, min() really is the lowest.
    EXPECT_EQ(needs->Speed, -std::numeric_limits<float>::max());
    EXPECT_FALSE(needs->Badge);
}
