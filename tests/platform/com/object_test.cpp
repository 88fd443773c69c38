/*
 * Checks the building blocks of the COM objects: the wrapper that adds identity, reference counts
 * and aggregation to a class, the module state that hands out class factories, and connection
 * points. Small classes stand at both ends: CThing and CFailing are created through
 * com::CreateInstance, Outer plays the aggregating or owning object, and Sink receives events.
 * Results are read from reference counts, the module's lock count and the global counters. The
 * counters and com::ThisModule() are shared by the tests, so most checks compare with a value
 * taken just before.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/com/ConnectionPoint.h"
#include "platform/com/Module.h"
#include "platform/com/Object.h"

namespace {

// The four identifiers differ in their first field alone, so a comparison that skipped it would
// mix them up.
inline constexpr IID IID_IFirst = {0x6B6B0001, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
inline constexpr IID IID_ISecond = {0x6B6B0002, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
inline constexpr IID IID_IEvents = {0x6B6B0003, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
inline constexpr IID IID_IUnused = {0x6B6B0004, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};

struct IFirst : IUnknown {
    virtual int First() = 0;
};
struct ISecond : IUnknown {
    virtual int Second() = 0;
};
struct IEvents : IUnknown {
    virtual HRESULT Ping(int* counter) = 0;
};

int gConstructed = 0;
int gReleased = 0;

// Both bases derive from IUnknown separately, so the object holds two IUnknown parts at different
// addresses. The class leaves QueryInterface, AddRef and Release to the wrapper that
// com::CreateInstance puts around it.
class CThing : public com::ObjectRoot, public IFirst, public ISecond {
public:
    CThing() { ++gConstructed; }
    int First() override { return 1; }
    int Second() override { return 2; }
    // Counts destructions as the wrapper announces them; a test expects exactly one more after the
    // last release.
    void FinalRelease() { ++gReleased; }
    static const com::InterfaceEntry* Interfaces(size_t& count)
    {
        static const com::InterfaceEntry entries[] = {com::Entry<CThing, IFirst>(IID_IFirst),
                                                      com::Entry<CThing, ISecond>(IID_ISecond)};
        // Must equal the number of entries above, since the caller gets a bare pointer to the
        // table.
        count = 2;
        return entries;
    }
};

class CFailing : public com::ObjectRoot, public IFirst {
public:
    int First() override { return 0; }
    // The failing result has to come back from com::CreateInstance unchanged, with no object and
    // no module lock left.
    HRESULT FinalConstruct() { return E_OUTOFMEMORY; }
    static const com::InterfaceEntry* Interfaces(size_t& count)
    {
        static const com::InterfaceEntry entries[] = {com::Entry<CFailing, IFirst>(IID_IFirst)};
        count = 1;
        return entries;
    }
};

// An outer object that aggregates a CThing.
class Outer final : public IUnknown {
public:
    HRESULT QueryInterface(REFIID riid, void** out) override
    {
        // Answers IUnknown itself, so the whole aggregate has one identity, and passes other
        // interfaces to the inner object. The inner pointer must be set before such a request.
        if (riid == IID_IUnknown) {
            *out = this;
            AddRef();
            return S_OK;
        }
        return inner->QueryInterface(riid, out);
    }
    ULONG AddRef() override { return ++refs; }
    // Only counts and never deletes, because the tests keep this object on the stack. The count
    // starts at 1 for the test's own hold.
    ULONG Release() override { return --refs; }
    IUnknown* inner = nullptr;
    ULONG refs = 1;
};

TEST(ObjectWrapper, AnswersItsTableAndHoldsTheModule)
{
    LONG locks = com::ThisModule().LockCount();
    IFirst* first = nullptr;
    ASSERT_EQ(com::CreateInstance<CThing>(nullptr, IID_IFirst, reinterpret_cast<void**>(&first)), S_OK);
    EXPECT_EQ(com::ThisModule().LockCount(), locks + 1);
    ISecond* second = nullptr;
    ASSERT_EQ(first->QueryInterface(IID_ISecond, reinterpret_cast<void**>(&second)), S_OK);
    EXPECT_EQ(second->Second(), 2);
    IUnknown* a = nullptr;
    IUnknown* b = nullptr;
    first->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
    second->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
    // Identity is compared through IUnknown, since the IFirst and ISecond pointers of one object
    // differ in address.
    EXPECT_EQ(a, b); // one identity
    // Points at itself merely to be non-null, so the later check proves the failed query cleared
    // it.
    void* none = &none;
    EXPECT_EQ(first->QueryInterface(IID_IUnused, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(first->QueryInterface(IID_IFirst, nullptr), E_POINTER);
    a->Release();
    b->Release();
    second->Release();
    int released = gReleased;
    // The references behind a, b and second are gone, so this one is the last: it returns 0, runs
    // FinalRelease and gives the module lock back.
    EXPECT_EQ(first->Release(), 0u);
    EXPECT_EQ(gReleased, released + 1);
    EXPECT_EQ(com::ThisModule().LockCount(), locks);
}

TEST(ObjectWrapper, AFailedFinalConstructLeavesNothing)
{
    LONG locks = com::ThisModule().LockCount();
    void* out = &out;
    EXPECT_EQ(com::CreateInstance<CFailing>(nullptr, IID_IFirst, &out), E_OUTOFMEMORY);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(com::ThisModule().LockCount(), locks);
}

TEST(ObjectWrapper, AggregatedObjectDelegatesToTheOuterUnknown)
{
    Outer outer;
    void* out = &out;
    // An aggregated object may be created for IUnknown alone, because the outer object needs the
    // inner one's own unknown; asking for IFirst is refused.
    EXPECT_EQ(com::CreateInstance<CThing>(&outer, IID_IFirst, &out), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);

    // Stores the inner object's own unknown, whose count is separate from the outer one's and
    // controls the inner lifetime.
    ASSERT_EQ(com::CreateInstance<CThing>(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)), S_OK);
    EXPECT_EQ(outer.refs, 1u); // the inner unknown holds no reference on the outer one

    IFirst* first = nullptr;
    ASSERT_EQ(outer.QueryInterface(IID_IFirst, reinterpret_cast<void**>(&first)), S_OK);
    // The interface came from the inner object, yet its reference counts on the outer one: 1 + 1 =
    // 2.
    EXPECT_EQ(outer.refs, 2u);
    IUnknown* identity = nullptr;
    first->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    EXPECT_EQ(identity, &outer);
    identity->Release();
    ISecond* second = nullptr;
    // The request goes from first to the outer object and back through outer.inner, so a sibling
    // interface is found by way of the aggregate.
    ASSERT_EQ(first->QueryInterface(IID_ISecond, reinterpret_cast<void**>(&second)), S_OK);
    EXPECT_EQ(second->Second(), 2);
    second->Release();
    first->Release();
    EXPECT_EQ(outer.refs, 1u);

    int released = gReleased;
    // Ends the inner object by its own count, after the outer count has returned to 1 and no
    // interface is out.
    EXPECT_EQ(outer.inner->Release(), 0u);
    EXPECT_EQ(gReleased, released + 1);
}

// The module state's class table and its cached factory.
constexpr CLSID kThingClass = {0x6B6B0010, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
int gRegistrations = 0;
// Adds 1 on registering and takes 1 off on unregistering, so the total shows both that the table's
// function was called and with which flag.
HRESULT updateThing(bool doRegister)
{
    gRegistrations += doRegister ? 1 : -1;
    return S_OK;
}
// An entry ties a class identifier to its registration function and its creator; Init takes the
// number of entries separately.
const com::ObjectTableEntry kTable[] = {{&kThingClass, &updateThing, &com::CreateInstance<CThing>}};

TEST(ModuleState, ServesTheCachedFactoryAndCountsLocks)
{
    com::ModuleState module;
    // The address of a function in this program leads to the module that holds it, from which the
    // path is found.
    module.Init(kTable, 1, win32::ModuleFromAddress(reinterpret_cast<const void*>(&updateThing)));
    EXPECT_FALSE(module.ModulePath().empty());

    void* out = &out;
    // An interface identifier serves here as a class identifier that the table does not hold.
    EXPECT_EQ(module.GetClassObject(IID_IFirst, IID_IClassFactory, &out),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);

    IClassFactory* a = nullptr;
    IClassFactory* b = nullptr;
    ASSERT_EQ(module.GetClassObject(kThingClass, IID_IClassFactory, reinterpret_cast<void**>(&a)), S_OK);
    ASSERT_EQ(module.GetClassObject(kThingClass, IID_IClassFactory, reinterpret_cast<void**>(&b)), S_OK);
    // The second request returns the factory made by the first instead of a new one, with a
    // reference of its own to release.
    EXPECT_EQ(a, b);
    b->Release();

    LONG locks = com::ThisModule().LockCount();
    // The factory locks com::ThisModule(), not the local module that served it, so the count is
    // read there.
    EXPECT_EQ(a->LockServer(1), S_OK);
    EXPECT_EQ(com::ThisModule().LockCount(), locks + 1);
    EXPECT_EQ(a->LockServer(0), S_OK);
    IFirst* first = nullptr;
    ASSERT_EQ(a->CreateInstance(nullptr, IID_IFirst, reinterpret_cast<void**>(&first)), S_OK);
    // The test lets go of the factory first: the object made by it must work without that
    // reference.
    a->Release();
    EXPECT_EQ(first->First(), 1);
    first->Release();

    EXPECT_EQ(module.RegisterServer(nullptr), S_OK);
    EXPECT_EQ(gRegistrations, 1);
    EXPECT_EQ(module.UnregisterServer(nullptr), S_OK);
    EXPECT_EQ(gRegistrations, 0);
    module.Term();
}

TEST(ModuleState, ReleasesItsFactoriesOnceWhetherTermedOrDestroyed)
{
    for (bool termed : {true, false}) {
        SCOPED_TRACE(termed ? "termed" : "destroyed");
        IClassFactory* held = nullptr;
        {
            com::ModuleState module;
            module.Init(kTable, 1, nullptr);
            ASSERT_EQ(module.GetClassObject(kThingClass, IID_IClassFactory, reinterpret_cast<void**>(&held)), S_OK);
            if (termed) {
                module.Term();
                // A second Term must find nothing left to release; a double release would take
                // away the reference that held still needs.
                module.Term();
                void* out = &out;
                EXPECT_EQ(module.GetClassObject(kThingClass, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE);
            }
        }
        // The caller's reference outlives the module's; its release is the last one, so a
        // module reference left behind shows as a leak.
        IFirst* first = nullptr;
        // The module is gone by now in both rounds, and the factory must still create objects.
        ASSERT_EQ(held->CreateInstance(nullptr, IID_IFirst, reinterpret_cast<void**>(&first)), S_OK);
        EXPECT_EQ(first->First(), 1);
        first->Release();
        held->Release();
    }
}

TEST(ModuleState, CanUnloadOnlyWithoutLocks)
{
    com::ModuleState module;
    EXPECT_EQ(module.CanUnloadNow(), S_OK);
    module.Lock();
    // S_FALSE is a success code too, so the exact value is compared; SUCCEEDED could not tell it
    // from S_OK.
    EXPECT_EQ(module.CanUnloadNow(), S_FALSE);
    module.Unlock();
    EXPECT_EQ(module.CanUnloadNow(), S_OK);
}

// Connection points.
class Sink final : public IEvents {
public:
    explicit Sink(std::vector<int>* log, int id) : log_(log), id_(id) {}
    HRESULT QueryInterface(REFIID riid, void** out) override
    {
        if (riid == IID_IUnknown || riid == IID_IEvents) {
            *out = static_cast<IEvents*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT Ping(int* counter) override
    {
        // Records who was called and when: tens are the sink, units its turn in the round. Sink 1
        // called first logs 11, sink 2 called second logs 22.
        log_->push_back(id_ * 10 + ++*counter);
        return S_OK;
    }
    ULONG refs = 1;

private:
    std::vector<int>* log_;
    int id_;
};

// Calls the sinks by slot index, passing over emptied slots, and returns how many were called,
// since each Ping adds 1 to the counter.
int fire(com::ConnectionPoint<IEvents>& point)
{
    int counter = 0;
    for (size_t i = 0; i < point.SlotCount(); ++i)
        if (IEvents* sink = point.Sink(i))
            sink->Ping(&counter);
    return counter;
}

TEST(ConnectionPoints, SinksAreCalledInSlotOrderAndEmptiedSlotsAreReused)
{
    Outer owner;
    com::ConnectionPoint<IEvents> point(IID_IEvents, &owner, nullptr);
    std::vector<int> log;
    Sink s1(&log, 1), s2(&log, 2), s3(&log, 3);
    DWORD c1 = 0, c2 = 0, c3 = 0;
    ASSERT_EQ(point.Advise(&s1, &c1), S_OK);
    ASSERT_EQ(point.Advise(&s2, &c2), S_OK);
    // One reference is the test's and one the connection point's, which Unadvise gives back.
    EXPECT_EQ(s1.refs, 2u);
    EXPECT_EQ(fire(point), 2);
    EXPECT_EQ(log, (std::vector<int>{11, 22}));

    EXPECT_EQ(point.Unadvise(c1), S_OK);
    EXPECT_EQ(s1.refs, 1u);
    EXPECT_EQ(point.Unadvise(c1), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(point.Unadvise(99), CONNECT_E_NOCONNECTION);
    log.clear();
    EXPECT_EQ(fire(point), 1);
    ASSERT_EQ(point.Advise(&s3, &c3), S_OK);
    // The cookie goes with the slot, so s3 takes over the first one and is called before s2
    // although it was advised later: 31, then 22.
    EXPECT_EQ(c3, c1); // the emptied slot
    log.clear();
    fire(point);
    EXPECT_EQ(log, (std::vector<int>{31, 22}));

    IEnumConnections* e = nullptr;
    ASSERT_EQ(point.EnumConnections(&e), S_OK);
    CONNECTDATA data[3];
    ULONG fetched = 0;
    // Three are asked for and two are connected, so the call fills two and returns S_FALSE.
    EXPECT_EQ(e->Next(3, data, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(data[0].dwCookie, c3);
    EXPECT_EQ(data[1].dwCookie, c2);
    // The enumerator hands out its sinks with a reference each, which the caller must release.
    data[0].pUnk->Release();
    data[1].pUnk->Release();
    e->Release();

    // A sink that does not offer the event interface: Advise must refuse it and reset the cookie
    // from 7 to 0.
    struct Plain final : IUnknown {
        HRESULT QueryInterface(REFIID, void** out) override
        {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        ULONG AddRef() override { return 1; }
        ULONG Release() override { return 1; }
    } plain;
    DWORD cookie = 7;
    EXPECT_EQ(point.Advise(&plain, &cookie), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(cookie, 0u);
    EXPECT_EQ(point.Advise(nullptr, &cookie), E_POINTER);
    EXPECT_EQ(owner.refs, 1u);
}

TEST(ConnectionPoints, FoundByInterfaceThroughTheOwner)
{
    Outer owner;
    com::ConnectionPoint<IEvents> point(IID_IEvents, &owner, nullptr);
    com::ConnectionPointBase* points[] = {&point};
    IConnectionPoint* found = nullptr;
    ASSERT_EQ(com::FindConnectionPoint(points, 1, IID_IEvents, &found), S_OK);
    // A reference to the connection point counts on its owner, so holding the point keeps the
    // owner alive; the release below brings the count back.
    EXPECT_EQ(owner.refs, 2u);
    IID iid{};
    found->GetConnectionInterface(&iid);
    EXPECT_EQ(iid, IID_IEvents);
    found->Release();
    EXPECT_EQ(com::FindConnectionPoint(points, 1, IID_IUnused, &found), CONNECT_E_NOCONNECTION);
    // The variable still held the earlier pointer, so null here shows that a failed search clears
    // it.
    EXPECT_EQ(found, nullptr);

    IEnumConnectionPoints* e = nullptr;
    ASSERT_EQ(com::EnumConnectionPoints(points, 1, &e), S_OK);
    IConnectionPoint* item = nullptr;
    // The fetched count may be null when a single item is asked for.
    EXPECT_EQ(e->Next(1, &item, nullptr), S_OK);
    EXPECT_EQ(item, &point);
    item->Release();
    EXPECT_EQ(e->Next(1, &item, nullptr), S_FALSE);
    e->Release();
    EXPECT_EQ(owner.refs, 1u);
}

} // namespace
