// By-name messages: a method name and an optional argument, delivered to every script on one
// object. Each script class keeps one table from method name to handler:
//
//   const engine::MessageTable& Game::Messages() const {
//       static const auto table = engine::MessagesOf<Game>()
//           .On("ResetVariables", &Game::ResetVariables)   // void()
//           .On("SetupGame", &Game::SetupGame)             // Routine(int): started by name
//           .On("SetNames", &Game::SetNames)               // void(const std::string&)
//           .Build();
//       return table;
//   }
#pragma once
#include <any>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

namespace engine {

class Script;
class Routine;

// A structured argument (for example a participant record); the receiver names its type.
struct Record {
    std::any value;
    template <class T>
    static Record Of(T v) { return Record{std::any(std::move(v))}; }
};

using MsgArg = std::variant<std::monostate, int, float, bool, std::string, std::vector<std::string>, Record>;

enum class Receiver { Required, Optional };

std::string DescribeArg(const MsgArg& arg);  // for error texts: "none", "int 3", ...

using MsgHandler = std::function<bool(Script&, const MsgArg&)>;  // false: argument did not fit

class MessageTable {
public:
    const MsgHandler* Find(std::string_view method) const {
        auto it = handlers_.find(std::string(method));
        return it == handlers_.end() ? nullptr : &it->second;
    }
    void Add(std::string name, MsgHandler h) { handlers_[std::move(name)] = std::move(h); }
    size_t Size() const { return handlers_.size(); }

private:
    std::unordered_map<std::string, MsgHandler> handlers_;
};

namespace detail {
// Reads the argument as the parameter type P; an int also serves a float parameter.
template <class P>
const P* ArgAs(const MsgArg& arg, P& scratch) {
    if constexpr (std::is_same_v<P, int> || std::is_same_v<P, bool> || std::is_same_v<P, std::string> ||
                  std::is_same_v<P, std::vector<std::string>>) {
        return std::get_if<P>(&arg);
    } else if constexpr (std::is_same_v<P, float>) {
        if (auto* f = std::get_if<float>(&arg)) return f;
        if (auto* i = std::get_if<int>(&arg)) {
            scratch = float(*i);
            return &scratch;
        }
        return nullptr;
    } else {
        auto* r = std::get_if<Record>(&arg);
        return r ? std::any_cast<P>(&r->value) : nullptr;
    }
}
// Starts a routine under the message's name on its script (defined in script.cpp).
void StartNamedRoutine(Script& s, const std::string& name, Routine r);
}  // namespace detail

template <class T>
class MessagesOf {
public:
    // A method with no parameter ignores any argument it is sent.
    template <class R>
    MessagesOf& On(const std::string& name, R (T::*method)()) {
        table_.Add(name, [name, method](Script& s, const MsgArg&) {
            Call(static_cast<T&>(s), name, [&](T& t) { return (t.*method)(); });
            return true;
        });
        return *this;
    }
    template <class R, class A>
    MessagesOf& On(const std::string& name, R (T::*method)(A)) {
        using P = std::remove_cv_t<std::remove_reference_t<A>>;
        table_.Add(name, [name, method](Script& s, const MsgArg& arg) {
            P scratch{};
            const P* p = detail::ArgAs<P>(arg, scratch);
            if (!p) return false;
            Call(static_cast<T&>(s), name, [&](T& t) { return (t.*method)(*p); });
            return true;
        });
        return *this;
    }
    MessageTable Build() { return std::move(table_); }

private:
    template <class F>
    static void Call(T& t, const std::string& name, F&& f) {
        using R = decltype(f(t));
        if constexpr (std::is_same_v<R, void>) f(t);
        else if constexpr (std::is_same_v<R, Routine>) detail::StartNamedRoutine(t, name, f(t));
        else (void)f(t);
    }
    MessageTable table_;
};

}  // namespace engine
