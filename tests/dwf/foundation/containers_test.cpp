/*
 * Pins down the counted handles, the growing array and the sorted map that the foundation library
 * provides. Ownership is observed through Tracked objects, which add to a counter when destroyed,
 * so each test can tell a leaked object from one deleted early. Exact capacities are checked as
 * well, so a change of growth step shows up here even when the contents stay right.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dwf/foundation/Map.h"
#include "dwf/foundation/ObjectRef.h"
#include "dwf/foundation/String.h"
#include "dwf/foundation/Vector.h"

using DWFUtil::Map;
using DWFUtil::ObjectRef;
using DWFUtil::String;
using DWFUtil::Vector;

namespace {

// A counted object that reports its destruction.
class Tracked : public DWFUtil::RefCount {
public:
    // The counter must outlive the object, which is why the tests declare deaths before any
    // handle.
    explicit Tracked(int* deaths) : m_deaths(deaths) {}
    ~Tracked() override { ++*m_deaths; }
    // Lets one object own another, as the parent and child assignment test needs.
    ObjectRef<Tracked> next;

private:
    int* m_deaths;
};

TEST(ObjectRefs, EmptyHandleHoldsNothing)
{
    ObjectRef<Tracked> empty;
    EXPECT_EQ(static_cast<int>(empty), 0);
    EXPECT_EQ(empty.Object(), nullptr);
    // Copying and assigning an empty handle must not touch a count, since there is no object
    // behind it.
    ObjectRef<Tracked> copy(empty);
    copy = empty;
    EXPECT_EQ(static_cast<int>(copy), 0);
}

TEST(ObjectRefs, LastHandleDeletesTheObject)
{
    int deaths = 0;
    {
        ObjectRef<Tracked> a(new Tracked(&deaths));
        EXPECT_EQ(a->refCount(), 1u);
        {
            ObjectRef<Tracked> b(a);
            EXPECT_EQ(a->refCount(), 2u);
        }
        EXPECT_EQ(deaths, 0);
        EXPECT_EQ(a->refCount(), 1u);
    }
    EXPECT_EQ(deaths, 1);
}

// Assigning a handle to itself, or to another handle of the same object, must not let the count
// fall to zero on the way, or the object would be deleted while still in use.
TEST(ObjectRefs, SelfAndSameObjectAssignmentKeepTheCount)
{
    int deaths = 0;
    ObjectRef<Tracked> a(new Tracked(&deaths));
    ObjectRef<Tracked> b(a);
    ObjectRef<Tracked>& same = a;
    a = same;
    a = b;
    EXPECT_EQ(a->refCount(), 2u);
    EXPECT_EQ(deaths, 0);
    // Drops the count from 2 to 1; replacing b then deletes the first object, while the second is
    // still held when deaths is read.
    a = ObjectRef<Tracked>();
    b = ObjectRef<Tracked>(new Tracked(&deaths));
    EXPECT_EQ(deaths, 1);
}

TEST(ObjectRefs, AssigningAnObjectItsOwnChildKeepsTheChild)
{
    int deaths = 0;
    ObjectRef<Tracked> head(new Tracked(&deaths));
    head->next = ObjectRef<Tracked>(new Tracked(&deaths));
    Tracked* child = head->next.Object();
    // The right side lives inside the object that this assignment deletes. The child has to be
    // counted before the old head is released, or it would die with its parent and deaths would be
    // 2.
    head = head->next;
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(head.Object(), child);
    EXPECT_EQ(head->refCount(), 1u);
}

// The count is copied along with the object, both on construction and on assignment, although no
// handle refers to the copy. The copies are locals, so they end with their scope and not through
// the count.
TEST(RefCounts, CopiesCarryTheSourceCount)
{
    int deaths = 0;
    ObjectRef<Tracked> a(new Tracked(&deaths));
    ObjectRef<Tracked> b(a);
    Tracked copy(*a.Object());
    EXPECT_EQ(copy.refCount(), 2u);
    Tracked other(&deaths);
    other = *a.Object();
    EXPECT_EQ(other.refCount(), 2u);
    // UnReferenced answers 0 with the carried count of 2, but 1 for an object that no handle has
    // ever held.
    EXPECT_EQ(other.UnReferenced(), 0);
    Tracked fresh(&deaths);
    EXPECT_EQ(fresh.UnReferenced(), 1);
}

TEST(Vectors, GrowInStepsOfSixteen)
{
    Vector<int> v;
    EXPECT_EQ(v.capacity(), 0u);
    // Room is added 16 elements at a time and only when full: the 17th element takes it to 32 and
    // the 33rd to 48.
    const uint32_t expected[] = {16, 16, 32, 32, 48};
    const uint32_t sizes[] = {1, 16, 17, 32, 33};
    int n = 0;
    for (int i = 0; i < 5; ++i) {
        while (v.size() < sizes[i])
            v.push_back(n++);
        EXPECT_EQ(v.capacity(), expected[i]) << "size " << sizes[i];
    }
    for (uint32_t i = 0; i < v.size(); ++i)
        EXPECT_EQ(v[i], static_cast<int>(i));
    EXPECT_EQ(v.end() - v.begin(), 33);
    Vector<int> sixteen;
    for (int i = 0; i < 16; ++i)
        sixteen.push_back(i);
    // A copy of 16 elements gets room for 32, although the source reached 16 elements with room
    // for 16.
    EXPECT_EQ(Vector<int>(sixteen).capacity(), 32u);
    EXPECT_EQ(Vector<int>(Vector<int>()).capacity(), 0u);
}

// Room made at once keeps the elements and a multiple of 16; growth past it keeps its step.
TEST(Vectors, ReserveMakesRoomOnceAndKeepsTheGrowthStep)
{
    int deaths = 0;
    Vector<ObjectRef<Tracked>> v;
    for (int i = 0; i < 3; ++i)
        v.push_back(ObjectRef<Tracked>(new Tracked(&deaths)));
    Tracked* first = v[0].Object();
    // 40 is rounded up to 48, the next multiple of 16, and the handles still refer to the same
    // objects.
    v.reserve(40);
    EXPECT_EQ(v.capacity(), 48u);
    EXPECT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0].Object(), first);
    // A smaller request never shrinks the storage.
    v.reserve(10);
    EXPECT_EQ(v.capacity(), 48u);
    while (v.size() < 48)
        v.push_back(ObjectRef<Tracked>(new Tracked(&deaths)));
    EXPECT_EQ(v.capacity(), 48u);
    // The argument refers to an element of the full array, so it must stay readable while the
    // storage grows from 48 to 64.
    v.push_back(v[0]);
    EXPECT_EQ(v.capacity(), 64u);
    EXPECT_EQ(v.back().Object(), first);
    EXPECT_EQ(first->refCount(), 2u);
    EXPECT_EQ(deaths, 0);
    v.clear();
    // There were 49 elements but 48 objects, because the first one was held twice.
    EXPECT_EQ(deaths, 48);
    Vector<String> empty;
    empty.reserve(1);
    EXPECT_EQ(empty.capacity(), 16u);
    empty.push_back(String("x"));
    EXPECT_TRUE(empty.back() == "x");
}

// The 17th push replaces the storage that its own argument lives in, so the value has to be copied
// before the old elements go away.
TEST(Vectors, PushBackOfOwnElementWhileGrowing)
{
    Vector<String> v;
    for (int i = 0; i < 16; ++i)
        v.push_back(String(std::to_string(i).c_str(), true));
    v.push_back(v[3]);
    EXPECT_TRUE(v.back() == "3");
}

TEST(Vectors, PopEraseAndClear)
{
    Vector<int> v;
    // Popping an empty array does nothing; the size must not wrap below zero.
    v.pop_back();
    EXPECT_EQ(v.size(), 0u);
    for (int i = 0; i < 5; ++i)
        v.push_back(i);
    int* p = v.begin() + 1;
    v.erase(p);
    EXPECT_EQ(v.size(), 4u);
    EXPECT_EQ(v[1], 2);
    EXPECT_EQ(v[3], 4);
    // A pointer that lies outside the array is ignored by erase.
    int outside = 0;
    int* q = &outside;
    v.erase(q);
    EXPECT_EQ(v.size(), 4u);
    int* last = v.end() - 1;
    v.erase(last);
    EXPECT_EQ(v.size(), 3u);
    Vector<int> copy;
    copy = v;
    Vector<int>& alias = copy;
    copy = alias;
    EXPECT_EQ(copy.size(), 3u);
    // Clearing also gives up the storage, so begin() goes back to null.
    v.clear();
    EXPECT_EQ(v.size(), 0u);
    EXPECT_EQ(v.capacity(), 0u);
    EXPECT_EQ(v.begin(), nullptr);
}

// pop_back only lowers the size. The object behind the vacated slot lives on until the slot is
// overwritten or the storage is cleared.
TEST(Vectors, VacatedSlotKeepsItsHandleAlive)
{
    int deaths = 0;
    Vector<ObjectRef<Tracked>> v;
    v.push_back(ObjectRef<Tracked>(new Tracked(&deaths)));
    v.pop_back();
    EXPECT_EQ(deaths, 0);
    v.clear();
    EXPECT_EQ(deaths, 1);
}

// Elements moved about by erase and insert keep every object counted exactly once.
TEST(Vectors, HandlesSurviveShiftsAndGrowth)
{
    int deaths = 0;
    Vector<ObjectRef<Tracked>> v;
    for (int i = 0; i < 20; ++i)
        v.push_back(ObjectRef<Tracked>(new Tracked(&deaths)));
    // Twenty elements have crossed one growth at 17. Erasing the second shifts the later ones
    // down, and a copy left in the vacated last slot would show as a count of 2.
    ObjectRef<Tracked>* second = v.begin() + 1;
    v.erase(second);
    EXPECT_EQ(deaths, 1);
    for (const ObjectRef<Tracked>& r : v)
        EXPECT_EQ(r->refCount(), 1u);
    Map<String, ObjectRef<Tracked>> m;
    for (const char* k : {"m", "c", "x", "a", "q"})
        m.insert(String(k, true), ObjectRef<Tracked>(new Tracked(&deaths)));
    m.erase(String("c", true));
    EXPECT_EQ(deaths, 2);
    for (const auto& p : m)
        EXPECT_EQ(p.value->refCount(), 1u);
    v.clear();
    m.clear();
    // 20 objects from the array and 5 from the map, including the two erased earlier.
    EXPECT_EQ(deaths, 25);
}

// Lists the keys in iteration order, so that one comparison checks both content and sorting.
std::vector<std::string> keys(const Map<String, int>& m)
{
    std::vector<std::string> out;
    for (const auto& p : m)
        out.push_back(p.key.toUtf8());
    return out;
}

TEST(Maps, InsertKeepsKeysSortedAndFirstValues)
{
    Map<String, int> m;
    EXPECT_EQ(m.find(String("a", true)), m.end());
    m.insert(String("b", true), 1);
    m.insert(String("a", true), 2);
    m.insert(String("c", true), 3);
    EXPECT_EQ(keys(m), (std::vector<std::string>{"a", "b", "c"}));
    // Inserting a key that is present returns the existing pair and leaves its value alone.
    auto* again = m.insert(String("b", true), 99);
    EXPECT_EQ(again->value, 1);
    EXPECT_EQ(m.size(), 3u);
    EXPECT_EQ(m.find(String("d", true)), m.end());
    // A key made from UTF-16 finds the pair stored under the same text in UTF-8.
    EXPECT_EQ(m.find(String(u"c", true))->value, 3);
}

TEST(Maps, ManyKeysInAnyOrderStayFindable)
{
    Map<int, int> m;
    for (int i = 0; i < 200; ++i) {
        // 73 and 200 share no factor, so this visits each key from 0 to 199 once in scattered
        // order: 0, 73, 146, 19 and so on.
        int k = (i * 73) % 200;
        m.insert(k, k * 2);
    }
    EXPECT_EQ(m.size(), 200u);
    // 200 pairs need 13 steps of 16, which is 208.
    EXPECT_EQ(m.capacity(), 208u);
    for (int k = 0; k < 200; ++k) {
        ASSERT_NE(m.find(k), m.end());
        EXPECT_EQ(m.find(k)->value, k * 2);
    }
    for (const auto* p = m.begin(); p + 1 < m.end(); ++p)
        EXPECT_LT(p->key, (p + 1)->key);
    EXPECT_EQ(m.find(-1), m.end());
    EXPECT_EQ(m.find(200), m.end());
}

TEST(Maps, EraseAndCopies)
{
    Map<String, int> m;
    m.erase(String("x", true));
    EXPECT_EQ(m.size(), 0u);
    Map<String, int> emptyCopy(m);
    // A copy of an empty map already has room for one step of 16.
    EXPECT_EQ(emptyCopy.capacity(), 16u);
    m.insert(String("x", true), 1);
    m.insert(String("y", true), 2);
    m.erase(String("q", true));
    EXPECT_EQ(m.size(), 2u);
    m.erase(String("x", true));
    EXPECT_EQ(keys(m), (std::vector<std::string>{"y"}));
    Map<String, int> assigned;
    assigned = m;
    Map<String, int>& alias = assigned;
    assigned = alias;
    EXPECT_EQ(keys(assigned), (std::vector<std::string>{"y"}));
    m.erase(String("y", true));
    EXPECT_EQ(m.size(), 0u);
    // Erasing the last pair leaves the map empty; clear is what brings the capacity to 0.
    m.clear();
    EXPECT_EQ(m.capacity(), 0u);
}

TEST(Maps, HandleKeysOrderByAddress)
{
    int deaths = 0;
    Map<ObjectRef<Tracked>, int> m;
    ObjectRef<Tracked> a(new Tracked(&deaths)), b(new Tracked(&deaths));
    m.insert(a, 1);
    m.insert(b, 2);
    m.insert(a, 3);
    EXPECT_EQ(m.size(), 2u);
    EXPECT_EQ(m.find(b)->value, 2);
    // One count is the variable and one the key in the map, so the repeated insert of the same
    // handle kept no extra reference.
    EXPECT_EQ(a->refCount(), 2u);
}

// Inserting before other pairs moves the later ones up; the slot past the end, still holding
// what an erase left there, lets go of it, and every handle is counted exactly once.
TEST(Maps, InsertsBeforeOthersKeepEveryKeyAndHandle)
{
    int deaths = 0;
    {
        Map<String, ObjectRef<Tracked>> m;
        std::vector<std::string> expected;
        // Descending keys put each new pair at the front, the case that moves the most pairs.
        // Numbers from 1000 to 1099 have equal length, so text order matches number order.
        for (int i = 99; i >= 0; --i) {
            const std::string key = "member/" + std::to_string(1000 + i);
            m.insert(String(key.c_str(), true), ObjectRef<Tracked>(new Tracked(&deaths)));
            expected.insert(expected.begin(), key);
        }
        // This is the last key, so no later pair shifts down over its slot, unlike an erase in the
        // middle.
        m.erase(String("member/1099", true));
        expected.pop_back();
        EXPECT_EQ(deaths, 0); // the vacated slot still holds its handle
        // "member/0" sorts before "member/1000", so the 99 remaining pairs move up and the last
        // lands in the vacated slot.
        m.insert(String("member/0", true), ObjectRef<Tracked>(new Tracked(&deaths)));
        expected.insert(expected.begin(), "member/0");
        EXPECT_EQ(deaths, 1); // and lets go of it when the pairs move up over it
        std::vector<std::string> got;
        for (const auto& p : m) {
            got.push_back(p.key.toUtf8());
            EXPECT_EQ(p.value->refCount(), 1u);
        }
        EXPECT_EQ(got, expected);
        EXPECT_EQ(m.find(String("member/1098", true))->key, String("member/1098", true));
        EXPECT_EQ(m.find(String("member/1099", true)), m.end());
    }
    // 100 objects from the loop and one inserted after the erase.
    EXPECT_EQ(deaths, 101);
}

} // namespace
