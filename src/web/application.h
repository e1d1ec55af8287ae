#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "web/context.h"

namespace web {

class service;

/// For a route that takes every request method. Other routes name theirs: "GET", "GET|POST".
constexpr std::string_view any_method;

/// A regular expression for a whole path. Its groups become the handler's arguments.
struct pattern {
    std::string expression;
};

/// A node of the URL tree: an ordered table of handlers and of applications mounted below it. The first entry that
/// matches the whole path gets the request; without one the answer is 404. It serves one request at a time.
class application {
public:
    explicit application(web::service& owner) : service_(owner) {}
    application(const application&) = delete;
    application& operator=(const application&) = delete;
    virtual ~application();

    /// Serves `call`, whose path below this application is `path`.
    virtual void main(web::context& call, std::string_view path);

    /// False for a root application that came up without something it needs, and should be replaced.
    [[nodiscard]] virtual bool is_complete() const { return true; }

    [[nodiscard]] web::service& service() const { return service_; }

protected:
    /// The request being served.
    [[nodiscard]] web::context& context() const { return *context_; }

    template <typename Self>
    void map(std::string_view methods, std::string path, void (Self::*handler)()) {
        add(methods, exactly(std::move(path)),
            [this, handler](const captures&) { (static_cast<Self*>(this)->*handler)(); });
    }

    template <typename Self, typename... Groups>
    void map(std::string_view methods, const pattern& path, void (Self::*handler)(Groups...)) {
        add(methods, matching(path), [this, handler](const captures& groups) {
            [&]<std::size_t... At>(std::index_sequence<At...>) {
                (static_cast<Self*>(this)->*handler)(groups.at(At)...);
            }
            (std::index_sequence_for<Groups...>{});
        });
    }

    /// Routes `prefix`, a plain text, and every path below it to `child`, which someone else owns.
    void mount(std::string prefix, application& child);

    /// Makes a child, owns it and mounts it.
    template <typename Child, typename... Arguments>
    Child& attach(const std::string& prefix, Arguments&... arguments) {
        auto child = std::make_unique<Child>(arguments...);
        auto& attached = *child;
        children_.push_back(std::move(child));
        mount(prefix, attached);
        return attached;
    }

private:
    using captures = std::vector<std::string>;
    using matcher = std::function<std::optional<captures>(std::string_view path)>;
    using action = std::function<void(const captures&)>;

    struct route {
        std::vector<std::string> methods;
        matcher match;
        action serve;
    };

    static matcher exactly(std::string path);
    static matcher matching(const pattern& path);
    void add(std::string_view methods, matcher match, action serve);

    web::service& service_;
    web::context* context_ = nullptr;
    std::vector<route> routes_;
    std::vector<std::unique_ptr<application>> children_;
};

}  // namespace web
