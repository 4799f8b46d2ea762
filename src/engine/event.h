#pragma once
// engine/event: a named event that a few observers subscribe to (a reply arrived, a request
// failed). connect() returns an id for disconnect(); emit() calls every handler in the order
// they connected. Handlers may connect or disconnect others, or themselves, while an event is
// being emitted: the emit works on the list as it stood when it began, and skips handlers that
// were disconnected meanwhile. Main thread only.
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

template <class... Args>
class Event {
public:
    using Handler = std::function<void(const Args&...)>;

    // Subscribes; the id undoes it.
    int connect(Handler handler) {
        _slots.push_back(std::make_shared<Slot>(Slot{++_last_id, std::move(handler), true}));
        return _last_id;
    }
    // Unsubscribes; an unknown id does nothing.
    void disconnect(int id) {
        std::erase_if(_slots, [id](const std::shared_ptr<Slot>& s) {
            if (s->id != id) return false;
            s->live = false;
            return true;
        });
    }
    // Calls every handler with the arguments.
    void emit(const Args&... args) const {
        const std::vector<std::shared_ptr<Slot>> slots = _slots;
        for (const auto& slot : slots) {
            if (slot->live) slot->handler(args...);
        }
    }
    // Handlers connected.
    size_t size() const { return _slots.size(); }

private:
    struct Slot {
        int id;
        Handler handler;
        bool live;
    };
    std::vector<std::shared_ptr<Slot>> _slots;
    int _last_id = 0;
};
