#include "registry.h"

#include <map>

namespace sim {
namespace {

template <typename Key, typename Factory>
struct Table {
    std::map<Key, Factory> registered;  // the last registration of a key wins
    std::map<Key, Factory> defaults;

    const Factory* Find(const Key& key) const {
        if (auto it = registered.find(key); it != registered.end()) return &it->second;
        if (auto it = defaults.find(key); it != defaults.end()) return &it->second;
        return nullptr;
    }
};

// Function-local statics: registrations run from other files' static initialisers.
Table<uint32_t, WindowFactory>& Windows() {
    static Table<uint32_t, WindowFactory> t;
    return t;
}
Table<std::string, NodeFactory>& Nodes() {
    static Table<std::string, NodeFactory> t;
    return t;
}
Table<std::string, EngineFactory>& Engines() {
    static Table<std::string, EngineFactory> t;
    return t;
}
Table<std::string, TargetFactory>& Targets() {
    static Table<std::string, TargetFactory> t;
    return t;
}

}  // namespace

void RegisterWindow(uint32_t physBase, WindowFactory factory) {
    Windows().registered[physBase] = std::move(factory);
}
void RegisterDefaultWindow(uint32_t physBase, WindowFactory factory) {
    Windows().defaults[physBase] = std::move(factory);
}
void RegisterNode(const std::string& boardPath, NodeFactory factory) {
    Nodes().registered[boardPath] = std::move(factory);
}
void RegisterDefaultNode(const std::string& boardPath, NodeFactory factory) {
    Nodes().defaults[boardPath] = std::move(factory);
}
void RegisterEngine(const std::string& name, EngineFactory factory) {
    Engines().registered[name] = std::move(factory);
}
void RegisterTarget(const std::string& model, TargetFactory factory) {
    Targets().registered[model] = std::move(factory);
}

const WindowFactory* FindWindow(uint32_t physBase) {
    return Windows().Find(physBase);
}
const NodeFactory* FindNode(const std::string& boardPath) {
    return Nodes().Find(boardPath);
}
const EngineFactory* FindEngine(const std::string& name) {
    return Engines().Find(name);
}

Target* SocketTarget() {
    static std::unique_ptr<Target> target = []() -> std::unique_ptr<Target> {
        std::string model = BoardParam("target");
        if (model.empty()) return nullptr;
        const TargetFactory* f = Targets().Find(model);
        return f ? (*f)() : nullptr;
    }();
    return target.get();
}

}  // namespace sim
