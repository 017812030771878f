#pragma once

#include "core/notifier.h"
#include "core/platform.h"

#include <QObject>

#include <functional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace quillon {

class Registry;

enum class EntryKind { notifying, valueHolder, valueCell };

// A global, named definition of shared state: its kind, the holder type and
// the function that creates the holder on first use.
struct EntryBase {
    const char* name;
    EntryKind kind;
};

template <class H>
struct Entry : EntryBase {
    using Holder = H;
    using Create = H* (*)(Registry&);
    constexpr Entry(const char* n, EntryKind k, Create c) : EntryBase{n, k}, create(c) {}
    Create create;
};

// The application-wide set of lazily created state holders. One per run of the
// program, one per test. Holders are created on first read and destroyed in
// reverse order of creation, after the disposal callbacks, when the registry
// goes. GUI thread only.
class Registry : public QObject {
    Q_OBJECT
public:
    explicit Registry(Platform platform = {}, QObject* parent = nullptr);
    ~Registry() override;

    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    template <class H>
    H* read(const Entry<H>& entry) {
        if (auto it = _holders.find(&entry); it != _holders.end()) {
            return static_cast<H*>(it->second);
        }
        if (_creating.count(&entry)) {
            throw std::logic_error(std::string("registry entry read while being created: ") +
                                   entry.name);
        }
        _creating.insert({&entry, nullptr});
        H* holder = nullptr;
        try {
            holder = entry.create(*this);
        } catch (...) {
            _creating.erase(&entry);
            throw;
        }
        _creating.erase(&entry);
        _holders.emplace(&entry, holder);
        _order.push_back(holder);
        return holder;
    }

    // Reads the entry and calls `slot` after every notify of its holder.
    template <class H, class F>
    H* watch(const Entry<H>& entry, const QObject* context, F slot) {
        H* holder = read(entry);
        QObject::connect(holder, &Notifier::changed, context, std::move(slot));
        return holder;
    }

    bool isCreated(const EntryBase& entry) const { return _holders.count(&entry) != 0; }

    // Runs when the registry is torn down, before any holder is destroyed.
    void onDispose(std::function<void()> callback);

    const Platform& platform() const { return _platform; }

private:
    Platform _platform;
    std::unordered_map<const EntryBase*, Notifier*> _holders;
    std::unordered_map<const EntryBase*, Notifier*> _creating;
    std::vector<Notifier*> _order;
    std::vector<std::function<void()>> _disposers;
};

}  // namespace quillon
