// The array, list and buffer containers.
#include "alloc_hook.h"

#include <list/list.h>
#include <vemorlib/template.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// An element that owns memory, has virtual functions and knows its own
// address, so that a byte-for-byte relocation shows, and that logs its
// constructions and destructions.
class Tracked {
public:
    // Each constructor adds one to live and the destructor takes one off, so a balance other than
    // 0 shows a missed or a repeated destruction.
    static inline int live = 0;
    static inline int copies = 0;
    static inline int moves = 0;
    static inline std::vector<std::string> destroyed;

    Tracked() : self_(this), name_(new std::string("fresh")) { ++live; }
    explicit Tracked(const std::string& name) : self_(this), name_(new std::string(name)) { ++live; }
    Tracked(const Tracked& other) : self_(this), name_(new std::string(*other.name_)) {
        ++live;
        ++copies;
    }
    // The name pointer is taken over and the source is left with null. The source still counts as
    // live until its own destructor runs, which then logs no name and deletes nothing.
    Tracked(Tracked&& other) noexcept : self_(this), name_(other.name_) {
        other.name_ = nullptr;
        ++live;
        ++moves;
    }
    // Writes through name_, so both sides must still hold a name; a moved-from object on either
    // side would mean following a null pointer. self_ stays as it is, since the target keeps its
    // address.
    Tracked& operator=(const Tracked& other) {
        *name_ = *other.name_;
        return *this;
    }
    virtual ~Tracked() {
        if (name_) destroyed.push_back(*name_);
        delete name_;
        --live;
    }

    // After a plain byte copy to another address self_ still holds the old one, so the marker text
    // comes back in place of the name. A moved-from object answers the same way.
    virtual std::string Name() const { return self_ == this && name_ ? *name_ : "<relocated bytes>"; }
    void Rename(const std::string& name) { *name_ = name; }

    // Call this with no Tracked object alive: one that is destroyed later would take live below 0.
    static void Reset() {
        live = copies = moves = 0;
        destroyed.clear();
    }

private:
    const Tracked* self_;
    std::string* name_;
};

class ArrayTest : public ::testing::Test {
protected:
    void SetUp() override { Tracked::Reset(); }
    // Runs after the locals of the test body are gone, so a positive count means leaked elements
    // and a negative one too many destructions.
    void TearDown() override { EXPECT_EQ(Tracked::live, 0) << "elements leaked or destroyed twice"; }

    // The array must already have at least as many elements as there are names, because each name
    // is written to the next index.
    static void Name(KRXArray<Tracked>& a, std::initializer_list<const char*> names) {
        int i = 0;
        for (const char* n : names) a[i++].Rename(n);
    }
    static std::vector<std::string> Names(const KRXArray<Tracked>& a) {
        std::vector<std::string> out;
        for (const auto& t : a) out.push_back(t.Name());
        return out;
    }
};

TEST_F(ArrayTest, GrowthMovesElementsByMoveConstruction) {
    KRXArray<Tracked> a;
    ASSERT_EQ(a.SetSize(3), 1);
    Name(a, {"a", "b", "c"});
    // Five is the balance of 3 originals, 3 moved-to elements and 2 new ones, less the 3 originals
    // ended after the move.
    ASSERT_EQ(a.SetSize(5), 1);
    EXPECT_EQ(Names(a), (std::vector<std::string>{"a", "b", "c", "fresh", "fresh"}));
    EXPECT_EQ(Tracked::moves, 3);
    EXPECT_EQ(Tracked::copies, 0);
    EXPECT_EQ(Tracked::live, 5);
    // The moved-from originals are ended, but own nothing any more.
    EXPECT_TRUE(Tracked::destroyed.empty());
}

TEST_F(ArrayTest, ShrinkDestroysTheSurplusInIndexOrderAndKeepsTheBlock) {
    KRXArray<Tracked> a;
    ASSERT_EQ(a.SetSize(4), 1);
    Name(a, {"a", "b", "c", "d"});
    Tracked* block = a.Data();
    ASSERT_EQ(a.SetSize(2), 1);
    // An unchanged address shows that shrinking to a count above 0 does not reallocate, so
    // pointers to the elements that stay remain valid.
    EXPECT_EQ(a.Data(), block);
    EXPECT_EQ(Tracked::destroyed, (std::vector<std::string>{"c", "d"}));
    EXPECT_EQ(Names(a), (std::vector<std::string>{"a", "b"}));
}

// Slots 1 and 2 held "b" and "c" before the shrink. Reading "fresh" there shows that the default
// constructor ran again and no old content came back.
TEST_F(ArrayTest, RegainedElementsAreConstructedAfresh) {
    KRXArray<Tracked> a;
    ASSERT_EQ(a.SetSize(3), 1);
    Name(a, {"a", "b", "c"});
    ASSERT_EQ(a.SetSize(1), 1);
    ASSERT_EQ(a.SetSize(3), 1);
    EXPECT_EQ(Names(a), (std::vector<std::string>{"a", "fresh", "fresh"}));
}

TEST_F(ArrayTest, SizeCases) {
    KRXArray<Tracked> a;
    EXPECT_EQ(a.SetSize(0), 1);  // empty stays empty
    EXPECT_EQ(a.Data(), nullptr);
    EXPECT_EQ(a.SetSize(-1), 0);
    ASSERT_EQ(a.SetSize(2), 1);
    Name(a, {"a", "b"});
    EXPECT_EQ(a.SetSize(2), 1);  // the same count keeps everything
    EXPECT_EQ(Names(a), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(Tracked::destroyed.empty());
    // Size 0 is unlike other shrinking: the elements are destroyed and the block is given up too,
    // so Data() is null again.
    EXPECT_EQ(a.SetSize(0), 1);
    EXPECT_EQ(a.Count(), 0);
    EXPECT_EQ(a.Data(), nullptr);
    EXPECT_EQ(Tracked::destroyed, (std::vector<std::string>{"a", "b"}));
}

TEST_F(ArrayTest, FailedAllocationLeavesTheArrayAsItWas) {
    KRXArray<Tracked> a;
    ASSERT_EQ(a.SetSize(2), 1);
    Name(a, {"a", "b"});
    Tracked* block = a.Data();
    {
        FailingAllocations fail;
        // One attempt means no second try with another size. The allocation must come before any
        // element is moved, otherwise the old block could not stay complete on failure.
        EXPECT_EQ(a.SetSize(50), 0);
        EXPECT_EQ(FailingAllocations::Attempts(), 1);
    }
    EXPECT_EQ(a.Count(), 2);
    EXPECT_EQ(a.Data(), block);
    EXPECT_EQ(Names(a), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Tracked::moves, 0);

    KRXArray<Tracked> empty;
    // The same rule for an array without a block: it stays empty, with a null pointer and a count
    // of 0.
    FailingAllocations fail;
    EXPECT_EQ(empty.SetSize(1), 0);
    EXPECT_EQ(empty.Count(), 0);
    EXPECT_EQ(empty.Data(), nullptr);
}

TEST_F(ArrayTest, AssignCopiesElementByElement) {
    KRXArray<Tracked> a, b;
    ASSERT_EQ(a.SetSize(2), 1);
    Name(a, {"a", "b"});
    ASSERT_EQ(b.SetSize(5), 1);
    // The target shrinks from 5 elements to the 2 of the source, so Assign takes over the count as
    // well as the values.
    ASSERT_EQ(b.Assign(a), 1);
    EXPECT_EQ(Names(b), (std::vector<std::string>{"a", "b"}));
    b[0].Rename("changed");
    EXPECT_EQ(a[0].Name(), "a");  // no sharing
    // Assigning an array to itself must not clear it before reading from it; both elements are
    // still there afterwards.
    EXPECT_EQ(b.Assign(b), 1);
    EXPECT_EQ(b.Count(), 2);

    FailingAllocations fail;
    // Assign needs memory even though both arrays hold 2 elements. When it gets none, b ends up
    // empty, whereas a failed SetSize keeps the old elements.
    EXPECT_EQ(b.Assign(a), 0);
    EXPECT_EQ(b.Count(), 0);
}

TEST_F(ArrayTest, MovingTheArrayHandsOverTheBlock) {
    KRXArray<Tracked> a;
    ASSERT_EQ(a.SetSize(2), 1);
    Name(a, {"a", "b"});
    Tracked* block = a.Data();
    KRXArray<Tracked> b(std::move(a));
    EXPECT_EQ(b.Data(), block);
    EXPECT_EQ(a.Count(), 0);
    KRXArray<Tracked> c;
    ASSERT_EQ(c.SetSize(1), 1);
    c[0].Rename("old");
    // The target's own element is destroyed and the block of b taken over. Since only the block
    // changes hands, no element is moved and the move count stays 0.
    c = std::move(b);
    EXPECT_EQ(Tracked::destroyed, (std::vector<std::string>{"old"}));
    EXPECT_EQ(Names(c), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Tracked::moves, 0);
}

// Plain ints have no constructor to set them, so the array itself must clear the 298 added slots
// while 7 and 8 are carried over.
TEST(ArrayOfPlainValues, NewElementsAreZeroAndOldOnesKept) {
    KRXArray<int> a;
    ASSERT_EQ(a.SetSize(2), 1);
    a[0] = 7;
    a[1] = 8;
    ASSERT_EQ(a.SetSize(300), 1);
    EXPECT_EQ(a[0], 7);
    EXPECT_EQ(a[1], 8);
    for (int i = 2; i < 300; ++i) ASSERT_EQ(a[i], 0) << i;
}

// ---- CList -------------------------------------------------------------

std::vector<int> Contents(const CList<int>& l) {
    std::vector<int> out;
    for (int i = 0; i < l.Count(); ++i) out.push_back(l.Get(i));
    return out;
}

// Insert takes the value first and the index second, and accepts 0 up to and including Count().
// The list runs through {2}, {2, 3} and {1, 2, 3} before Add appends 4; the two refused calls
// change nothing.
TEST(List, InsertPositions) {
    CList<int> l;
    EXPECT_EQ(l.Insert(2, 0), 1);
    EXPECT_EQ(l.Insert(3, 1), 1);   // at count: appends
    EXPECT_EQ(l.Insert(1, 0), 1);   // at 0: prepends
    EXPECT_EQ(l.Insert(9, -1), 0);
    EXPECT_EQ(l.Insert(9, 4), 0);   // count + 1
    EXPECT_EQ(l.Add(4), 1);
    EXPECT_EQ(Contents(l), (std::vector<int>{1, 2, 3, 4}));
}

TEST(List, GrowsByHundredAndKeepsEverything) {
    CList<int> l;
    for (int i = 0; i < 100; ++i) ASSERT_EQ(l.Add(i), 1);
    EXPECT_EQ(l.Capacity(), 100);
    // The 101st value is the first that does not fit, so the capacity goes from 100 to 200 here
    // and not one addition earlier.
    ASSERT_EQ(l.Add(100), 1);
    EXPECT_EQ(l.Capacity(), 200);
    ASSERT_EQ(l.Count(), 101);
    for (int i = 0; i <= 100; ++i) ASSERT_EQ(l.Get(i), i);
}

TEST(List, FailedGrowthLeavesTheListAsItWas) {
    CList<int> l;
    for (int i = 0; i < 100; ++i) ASSERT_EQ(l.Add(i), 1);
    FailingAllocations fail;
    // The list is full, so inserting has to grow it first. Index 50 still holding 50 shows that
    // the tail was not shifted before the allocation failed.
    EXPECT_EQ(l.Insert(-5, 50), 0);
    EXPECT_EQ(l.Count(), 100);
    EXPECT_EQ(l.Capacity(), 100);
    EXPECT_EQ(l.Get(50), 50);
    EXPECT_EQ(l.Get(99), 99);
}

TEST(List, SearchAndDeletion) {
    CList<int> l;
    EXPECT_EQ(l.IndexOf(5), -1);
    EXPECT_EQ(l.Delete(5), 0);
    for (int v : {5, 6, 5, 7}) l.Add(v);
    EXPECT_EQ(l.IndexOf(5), 0);
    EXPECT_EQ(l.IndexOf(7), 3);
    // With four elements the last valid index is 3, so 4 is refused here, although Insert would
    // accept it as the append position.
    EXPECT_EQ(l.DeleteIndex(4), 0);
    EXPECT_EQ(l.DeleteIndex(-1), 0);
    EXPECT_EQ(l.Delete(5), 1);  // the first one
    EXPECT_EQ(Contents(l), (std::vector<int>{6, 5, 7}));
    EXPECT_EQ(l.DeleteIndex(2), 1);
    EXPECT_EQ(Contents(l), (std::vector<int>{6, 5}));
    EXPECT_EQ(l.Delete(8), 0);
}

// Ten values already take a block of 100. Clear resets the count alone, which is why the later Add
// succeeds while allocations fail.
TEST(List, ClearKeepsTheBlockForLaterAdditions) {
    CList<int> l;
    for (int i = 0; i < 10; ++i) l.Add(i);
    l.Clear();
    EXPECT_EQ(l.Count(), 0);
    EXPECT_EQ(l.Capacity(), 100);
    FailingAllocations fail;  // no allocation may be needed
    EXPECT_EQ(l.Add(42), 1);
    EXPECT_EQ(Contents(l), (std::vector<int>{42}));
    EXPECT_EQ(FailingAllocations::Attempts(), 0);
}

// Only key takes part in the comparison; arrival records the input position and so makes the order
// among equal keys visible.
struct Keyed {
    short key;
    short arrival;
};
// Negative, zero or positive as the element sorts before, equal to or after the value. The shorts
// are promoted to int, so the subtraction cannot overflow.
int ByKey(const Keyed* element, const Keyed* value) { return element->key - value->key; }

TEST(List, SortedAddKeepsEqualElementsInArrivalOrder) {
    CList<Keyed> l;
    l.SetCompare(&ByKey);
    l.SetSorted(true);
    // {5, 2} must land behind {5, 0}, and {1, 4} behind {1, 1}: a new element goes after those
    // with an equal key.
    const Keyed in[] = {{5, 0}, {1, 1}, {5, 2}, {3, 3}, {1, 4}};
    for (const Keyed& k : in) ASSERT_EQ(l.Add(k), 1);
    const short expected[][2] = {{1, 1}, {1, 4}, {3, 3}, {5, 0}, {5, 2}};
    ASSERT_EQ(l.Count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(l.Get(i).key, expected[i][0]) << i;
        EXPECT_EQ(l.Get(i).arrival, expected[i][1]) << i;
    }
}

// The pointers lead to ints on the stack, so deleting an entry or destroying the list must not
// free what they point to. IndexOf finds an entry by its address.
TEST(List, PointerElementsAreNotOwned) {
    int values[3] = {1, 2, 3};
    {
        CList<int*> l;
        for (int& v : values) l.Add(&v);
        EXPECT_EQ(l.IndexOf(&values[2]), 2);
        EXPECT_EQ(l.Delete(&values[0]), 1);
    }
    EXPECT_EQ(values[0] + values[1] + values[2], 6);
}

// ---- CBuffer -----------------------------------------------------------

std::string Text(const CBuffer<char>& b) { return std::string(b.GetPtr(0), b.Size()); }

// Copies the characters without the closing zero. The buffer must already be at least that long,
// since an unsized one gives a null pointer.
void Put(CBuffer<char>& b, const char* text) { std::memcpy(b.GetPtr(0), text, std::strlen(text)); }

TEST(Buffer, ResizeKeepsThePrefix) {
    CBuffer<char> b;
    EXPECT_EQ(b.GetPtr(0), nullptr);
    ASSERT_TRUE(b.SetSize(4));
    Put(b, "abcd");
    ASSERT_TRUE(b.Resize(6));
    // Only the four old bytes are compared; nothing is expected of the two that were added.
    EXPECT_EQ(std::string(b.GetPtr(0), 4), "abcd");
    ASSERT_TRUE(b.SetSize(2));
    EXPECT_EQ(Text(b), "ab");
    ASSERT_TRUE(b.SetSize(0));
    EXPECT_EQ(b.Size(), 0u);
    ASSERT_TRUE(b.SetSize(10));
    EXPECT_EQ(b.Size(), 10u);
    // Offset 9 is the last of ten bytes, and 11 lies past the end, where null is returned in place
    // of an address.
    EXPECT_NE(b.GetPtr(9), nullptr);
    EXPECT_EQ(b.GetPtr(11), nullptr);
}

TEST(Buffer, FailedResizeLeavesTheBuffer) {
    CBuffer<char> b;
    ASSERT_TRUE(b.SetSize(3));
    Put(b, "xyz");
    FailingAllocations fail;
    EXPECT_FALSE(b.SetSize(100));
    EXPECT_EQ(Text(b), "xyz");
}

// A positive shift moves the bytes towards the end, a negative one towards the start, and what
// falls outside is dropped. For 2, "abcdef" goes to offsets 2 to 7. Source and target overlap, so
// a plain front-to-back copy would repeat itself and give "abababab".
TEST(Buffer, FillAndShift) {
    struct Case {
        int shift;
        const char* after;
    };
    const Case cases[] = {
        {2, "ababcdef"},   // the first two keep their old values
        {-3, "defghfgh"},  // the last three keep theirs
        {0, "abcdefgh"},
        {8, "abcdefgh"},   // nothing left to move
        {-9, "abcdefgh"},
    };
    for (const Case& c : cases) {
        CBuffer<char> b;
        ASSERT_TRUE(b.SetSize(8));
        Put(b, "abcdefgh");
        b.Shift(c.shift);
        EXPECT_EQ(Text(b), c.after) << c.shift;
    }
    CBuffer<char> b;
    ASSERT_TRUE(b.SetSize(5));
    b.Fill(' ');
    EXPECT_EQ(Text(b), "     ");
}

}  // namespace
