// The controller's object lists travel with the controller object: a copy
// or a move leaves every listed object belonging to the object that holds it.
#include <vemorlib/controller.h>

#include <gtest/gtest.h>

#include <utility>

namespace {

// Sizes the list first, so that the elements exist, then points each one at its owner. A failed
// ASSERT leaves only this helper, and the calling test goes on.
template <class T>
void Fill(KRXArray<T>& list, int n, CController* owner) {
    ASSERT_TRUE(list.SetSize(n));
    for (T& o : list) o.SetController(owner);
}

// ExpectAllOwned checks for these same counts, so the two functions must be changed together.
void FillAll(CController& c) {
    Fill(c.GetLogDriveBuilders(), 3, &c);
    Fill(c.GetLogDrives(), 2, &c);
    Fill(c.GetMirrorDrives(), 1, &c);
    Fill(c.GetArrayDrives(), 1, &c);
    Fill(c.GetHostDrives(), 4, &c);
    Fill(c.GetPhysDrives(), 5, &c);
    Fill(c.GetEnclosures(), 2, &c);
}

// The owner is compared by address, so an element that was copied with its old back pointer fails
// even if the list is otherwise right.
template <class T>
void ExpectOwned(const KRXArray<T>& list, int n, const CController* owner) {
    ASSERT_EQ(list.Count(), n);
    for (const T& o : list) EXPECT_EQ(o.GetController(), owner);
}

void ExpectAllOwned(const CController& c) {
    ExpectOwned(c.GetLogDriveBuilders(), 3, &c);
    ExpectOwned(c.GetLogDrives(), 2, &c);
    ExpectOwned(c.GetMirrorDrives(), 1, &c);
    ExpectOwned(c.GetArrayDrives(), 1, &c);
    ExpectOwned(c.GetHostDrives(), 4, &c);
    ExpectOwned(c.GetPhysDrives(), 5, &c);
    ExpectOwned(c.GetEnclosures(), 2, &c);
}

TEST(ControllerLists, ACopyOwnsCopiesOfEveryList) {
    CController original;
    FillAll(original);
    const CController copy(original);
    ExpectAllOwned(copy);
    // The source is checked as well, since copying must not redirect its elements to the copy.
    ExpectAllOwned(original);

    CController assigned;
    assigned = original;
    ExpectAllOwned(assigned);
}

// Each move changes the address of the holder, so the back pointers have to be set anew both on
// construction and on assignment.
TEST(ControllerLists, AMoveTakesTheListsAlong) {
    CController original;
    FillAll(original);
    CController moved(std::move(original));
    ExpectAllOwned(moved);

    CController target;
    target = std::move(moved);
    ExpectAllOwned(target);
}

TEST(ControllerLists, ControllersMovedInsideTheirListKeepTheirObjects) {
    // The machine's controller list grows by relocating its elements.
    KRXArray<CController> controllers;
    ASSERT_TRUE(controllers.SetSize(1));
    FillAll(controllers[0]);
    // Growing from 1 to 8 moves the filled controller to another address. It is fetched by index
    // again afterwards, because a reference from before would be stale.
    ASSERT_TRUE(controllers.SetSize(8));
    ExpectAllOwned(controllers[0]);
}

TEST(ControllerLists, ClearingEmptiesThemAll) {
    CController c;
    FillAll(c);
    c.ClearObjectLists();
    // Counts do not go below 0, so a sum of 0 means that each of the seven lists is empty.
    EXPECT_EQ(c.GetLogDriveBuilders().Count() + c.GetLogDrives().Count() + c.GetMirrorDrives().Count() +
                  c.GetArrayDrives().Count() + c.GetHostDrives().Count() + c.GetPhysDrives().Count() +
                  c.GetEnclosures().Count(),
              0);
}

}  // namespace
