// The edition records: what each controller reports, the record common to
// a machine's controllers, and the edition in force for the console.
#include "emulated_driver.h"

#include <string>

namespace {

using rqdxemu::World;

// A world of the first controller of each named preset.
World ControllersOf(std::initializer_list<const char*> presets) {
    // Copies the first controller of each preset in the order given, and that order becomes the
    // controller index used by the tests. A preset without controllers, such as \"empty\", makes
    // at(0) throw, so it cannot be named here.
    World world;
    for (const char* p : presets) world.controllers.push_back(emulated::Preset(p).controllers.at(0));
    return world;
}

class Editions : public emulated::Test {
protected:
    // CEdition is a single object shared by the whole process. Destroying it after each test keeps
    // a chosen edition or a Disable from reaching the next one.
    void TearDown() override { CEdition::Destroy(); }
};

TEST_F(Editions, EachControllerReportsItsOwnOrABuiltInRecord) {
    struct Row {
        const char* what;
        World world;
        EditionRecord expected;
    };
    World shortZor = emulated::Preset("single");
    // A record this short is not used for its texts. The controller still names its vendor, and
    // that decides which built-in record takes its place.
    shortZor.controllers[0].branding.recordLength = 100;
    // With a full record the vendor, title and product come from the controller, while the notice
    // is taken from a built-in record: the maker's for the \"modern\" preset and the branded one
    // for \"sata\". With a short record all four come from the built-in one.
    const Row rows[] = {
        {"the maker's edition id", emulated::Preset("modern"),
         EditionRecord("Zor", "Zor RAID Console", "Zor RAID Storage Manager", EditionMakerRecord().GetNotice())},
        {"another edition id", emulated::Preset("sata"),
         EditionRecord("Kelda", "Kelda RAID Console", "Kelda RAID Console Plus", EditionBrandedRecord().GetNotice())},
        {"a short record of a controller that names Kelda", emulated::Preset("legacy"), EditionBrandedRecord()},
        {"a short record of a controller that names the maker", shortZor, EditionMakerRecord()},
    };
    for (const Row& r : rows) {
        emulated::Install(r.world);
        // The constructor itself reads the controller, so the world has to be installed before
        // this line.
        const CController c(0, 0, HostInfoBlock());
        ASSERT_EQ(c.GetError(), 0u) << r.what;
        // Compares whole records; the title is printed only to make a failure readable.
        EXPECT_EQ(c.GetEdition(), r.expected) << r.what << ": " << c.GetEdition().GetTitle();
    }
}

TEST_F(Editions, TheCommonRecordOfAMachine) {
    World titles = emulated::Preset("default");
    // Only the second controller's title changes and its vendor stays, so the machine still counts
    // as agreeing.
    titles.controllers[1].branding.title = "Array Console";
    struct Row {
        const char* what;
        World world;
        const char* title;  // of the common record
    };
    // When the controllers agree, the title is theirs. When their vendors differ the machine falls
    // back to \"RAID Console\", the same title as with no controller at all.
    const Row rows[] = {
        {"all agree", emulated::Preset("default"), "Kelda RAID Console"},
        {"they differ only in the title", titles, "Kelda RAID Console"},
        {"their vendors differ", ControllersOf({"modern", "sata"}), "RAID Console"},
        {"one controller", emulated::Preset("modern"), "Zor RAID Console"},
        {"no controller", emulated::Preset("empty"), "RAID Console"},
    };
    for (const Row& r : rows) {
        emulated::Install(r.world);
        const CMachine& m = Scan();
        EXPECT_STREQ(m.GetCommonBranding().GetTitle(), r.title) << r.what;
    }
    // Only the vendor words count: Kelda's full record and its built-in one agree.
    emulated::Install(ControllersOf({"sata", "legacy"}));
    // The full record is on controller 0 and the built-in one on controller 1, and the common
    // record must equal that of controller 0.
    const CMachine& kelda = Scan();
    EXPECT_EQ(kelda.GetCommonBranding(), kelda.GetControllers()[0].GetEdition());
}

TEST_F(Editions, TheProgramNameChoosesTheEditionAtStartUp) {
    // The order matters below, where index 1 has to be the maker's controller.
    emulated::Install(ControllersOf({"sata", "modern"}));
    const CMachine& m = Scan();
    struct Row {
        const char* program;
        const EditionRecord& current;
        bool enabled;
    };
    // The rows show the rule: the directory is ignored, case does not matter and more characters
    // may follow, but the name must begin with all of \"zorcon\". \"zorco\" is one letter short
    // and gets the neutral edition.
    const Row rows[] = {
        {"/usr/bin/mardune", EditionNeutralRecord(), true},
        {"/usr/bin/zorcon", EditionMakerRecord(), false},
        {"./ZorCon2", EditionMakerRecord(), false},
        {"zorco", EditionNeutralRecord(), true},
    };
    for (const Row& r : rows) {
        // A new object for each row, so neither the edition nor the enabled state of the previous
        // program name remains. The reference must be taken after this call.
        CEdition::Destroy();
        CEdition& e = CEdition::Instance();
        e.ChooseAtStartup(r.program, m);
        EXPECT_EQ(e.GetCurrent(), r.current) << r.program;
        EXPECT_EQ(e.IsEnabled(), r.enabled) << r.program;
        // Entering the maker's controller: its record comes into force only when enabled.
        e.UseControllerBranding(m.GetControllers()[1]);
        EXPECT_EQ(e.IsControllerBranding(), r.enabled) << r.program;
        // For mardune the controller's full record comes into force although the current edition
        // is neutral. For zorcon the switch is disabled, so the maker's built-in record stays in
        // force.
        EXPECT_EQ(e.GetEffective(), r.enabled ? m.GetControllers()[1].GetEdition() : EditionMakerRecord())
            << r.program;
        e.UseOwnBranding();
        EXPECT_FALSE(e.IsControllerBranding()) << r.program;
        EXPECT_EQ(e.GetEffective(), r.current) << r.program;
    }
}

TEST_F(Editions, TheEditionInForce) {
    CEdition& e = CEdition::Instance();
    EXPECT_EQ(&e, &CEdition::Instance());
    EXPECT_EQ(e.GetCurrent(), EditionNeutralRecord());
    EXPECT_TRUE(e.IsEnabled());
    EXPECT_FALSE(e.IsControllerBranding());
    e.SetMakerEdition();
    EXPECT_STREQ(e.GetField(CEdition::kFieldVendor), "Zor");
    EXPECT_STREQ(e.GetField(CEdition::kFieldTitle), "Zor RAID Console");
    EXPECT_STREQ(e.GetField(CEdition::kFieldProduct), EditionMakerRecord().GetProduct());
    EXPECT_STREQ(e.GetField(CEdition::kFieldNotice), EditionMakerRecord().GetNotice());
    // One number past the last field and one below the first give null instead of a text, so
    // callers must check before they use the pointer.
    EXPECT_EQ(e.GetField(4), nullptr);
    EXPECT_EQ(e.GetField(-1), nullptr);
    // Disable stops UseControllerBranding from having an effect, and the maker edition set above
    // stays visible. After Enable the same call with the same controller brings in Kelda.
    e.Disable();
    emulated::Install(emulated::Preset("sata"));
    const CController c(0, 0, HostInfoBlock());
    e.UseControllerBranding(c);
    EXPECT_STREQ(e.GetField(CEdition::kFieldVendor), "Zor") << "disabled: no controller record";
    e.Enable();
    e.UseControllerBranding(c);
    EXPECT_STREQ(e.GetField(CEdition::kFieldVendor), "Kelda");
    // The reference e ends here, so the last line fetches the object again.
    CEdition::Destroy();
    EXPECT_EQ(CEdition::Instance().GetCurrent(), EditionNeutralRecord()) << "a new object after Destroy";
}

}  // namespace
