#pragma once

#include "Resource.h"

/// The console's own users.
namespace tvgate::plug::dashboard {

/// "/auth": the login. It answers with the site map, in which the database puts the new token.
class auth : public Resource {
public:
    explicit auth(kit::PluginRoot& root);

private:
    void do_auth();
};

/// "/systypes/services": the site map again.
class bearer : public Resource {
public:
    explicit bearer(kit::PluginRoot& root);

private:
    void get_servises();
};

/// "/profile": the user's own profile.
class profile : public Resource {
public:
    explicit profile(kit::PluginRoot& root);

private:
    void get_profile();
    void set_profile();
};

/// "/settings/users": all users, for an administrator.
class users : public Resource {
public:
    explicit users(kit::PluginRoot& root);

private:
    void get_users();
};

}  // namespace tvgate::plug::dashboard
