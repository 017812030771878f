/*
 * Tests how a Registry creates, shares and destroys the objects described by Entry values, and how
 * watchers hear of changes. Probe objects write their creation and destruction into a list that
 * the fixture provides through a global pointer, which lets the tests compare the exact order of
 * events. The other tests count callbacks for the plain notifier, the value holder and the value
 * cell, whose rules for notifying differ.
 */
#include "core/registry.h"
#include "core/notifier.h"

#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quillon {
namespace {

// Null outside a test, and Probe then records nothing. The fixture points it at its own list
// before the test body creates a registry and clears it after that registry is gone.
std::vector<std::string>* gEvents = nullptr;

class Probe : public Notifier {
public:
    explicit Probe(std::string name) : _name(std::move(name)) {
        if (gEvents)
            gEvents->push_back("create " + _name);
    }
    ~Probe() override {
        if (gEvents)
            gEvents->push_back("destroy " + _name);
    }

private:
    std::string _name;
};

struct Item {
    int n = 0;
};
using ItemHolder = ValueNotifier<Item>;
using IntCell = ValueCell<int>;

const Entry<Probe> firstEntry{"first", EntryKind::notifying,
                              [](Registry&) { return new Probe("first"); }};
// Reading the first entry inside the factory makes it a dependency: it exists before the second
// object and has to outlive it.
const Entry<Probe> secondEntry{"second", EntryKind::notifying, [](Registry& r) {
                                   r.read(firstEntry);  // created through a registry handle
                                   return new Probe("second");
                               }};
const Entry<ItemHolder> itemEntry{"item", EntryKind::valueHolder,
                                  [](Registry&) { return new ItemHolder(); }};
const Entry<IntCell> cellEntry{"cell", EntryKind::valueCell,
                               [](Registry&) { return new IntCell(7); }};

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { gEvents = &events; }
    void TearDown() override { gEvents = nullptr; }
    std::vector<std::string> events;
};

TEST_F(RegistryTest, UntouchedEntriesAreNeverCreated) {
    {
        Registry registry;
        registry.read(firstEntry);
        EXPECT_TRUE(registry.isCreated(firstEntry));
        EXPECT_FALSE(registry.isCreated(secondEntry));
    }
    EXPECT_EQ(events, (std::vector<std::string>{"create first", "destroy first"}));
}

TEST_F(RegistryTest, CreatesOnceAndTearsDownInReverseOrderAfterDisposers) {
    {
        Registry registry;
        Probe* second = registry.read(secondEntry);
        EXPECT_EQ(registry.read(secondEntry), second);
        registry.onDispose([this] { events.push_back("dispose"); });
    }
    // Reading the second entry creates the first on the way. At the end the disposer runs while
    // both objects still exist, then they go in reverse order of creation, so the second can still
    // use the first while being destroyed.
    EXPECT_EQ(events, (std::vector<std::string>{"create first", "create second", "dispose",
                                                "destroy second", "destroy first"}));
}

TEST_F(RegistryTest, WatcherIsCalledOnEveryNotify) {
    Registry registry;
    int rebuilds = 0;
    QObject view;
    Probe* probe = registry.watch(firstEntry, &view, [&] { ++rebuilds; });
    probe->notifyListeners();
    probe->notifyListeners();
    EXPECT_EQ(rebuilds, 2);
}

TEST_F(RegistryTest, ValueHolderNotifiesOnlyWhenTheObjectChangesIdentity) {
    Registry registry;
    int rebuilds = 0;
    QObject view;
    ItemHolder* holder = registry.watch(itemEntry, &view, [&] { ++rebuilds; });

    // The holder compares pointers, not contents: changing the object in place and setting it
    // again is silent, while another object with the same 5 notifies.
    auto same = holder->value();
    same->n = 5;  // changed in place, same object
    holder->setValue(same);
    EXPECT_EQ(rebuilds, 0);

    holder->setValue(std::make_shared<Item>(Item{5}));  // equal contents, other object
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(holder->state().n, 5);
}

TEST_F(RegistryTest, ValueCellNotifiesOnEveryReplacement) {
    Registry registry;
    int rebuilds = 0;
    QObject view;
    IntCell* cell = registry.watch(cellEntry, &view, [&] { ++rebuilds; });
    EXPECT_EQ(cell->value(), 7);
    cell->setValue(8);
    cell->setValue(8);
    // The second setValue(8) counts although the value is the same: the cell does not compare.
    EXPECT_EQ(rebuilds, 2);
}

// Notifying skips the signal while nothing is connected; every way of
// connecting must still be seen.
TEST_F(RegistryTest, NotifyReachesEveryKindOfListenerAndOnlyWhileConnected) {
    Registry registry;
    Probe* probe = registry.read(firstEntry);
    probe->notifyListeners();  // nobody listens: nothing to see, nothing breaks

    QSignalSpy spy(probe, &Notifier::changed);
    int calls = 0;
    // The timer serves as a listener whose slot leaves a visible trace: once start() has been
    // called, isActive() is true. It never has to fire.
    QTimer oldStyle;  // a connection made by signature
    QObject::connect(probe, SIGNAL(changed()), &oldStyle, SLOT(start()));
    auto connection = QObject::connect(probe, &Notifier::changed, [&] { ++calls; });
    probe->notifyListeners();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(oldStyle.isActive());

    QObject::disconnect(connection);
    probe->notifyListeners();
    // The spy is still connected and counts the second signal, while the disconnected lambda stays
    // at 1. The notification sent before the spy existed is in neither count.
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(calls, 1);
}

TEST_F(RegistryTest, WatcherThatIsGoneIsNotCalled) {
    Registry registry;
    int rebuilds = 0;
    auto view = std::make_unique<QObject>();
    Probe* probe = registry.watch(firstEntry, view.get(), [&] { ++rebuilds; });
    // The view is the context of the watch, so destroying it ends the watch without an explicit
    // call. A callback that outlived its view could touch a deleted object.
    view.reset();
    probe->notifyListeners();
    EXPECT_EQ(rebuilds, 0);
}

}  // namespace
}  // namespace quillon
